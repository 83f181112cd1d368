#pragma once
// The runtime's functions with their OLE Automation names and contracts: task
// memory, BSTR, VARIANT and conversions, SAFEARRAY, PROPVARIANT, per-thread
// error info and in-process activation. Everything these allocate is freed by
// them alone.

#include "platform/com/interfaces.h"

#include <cstddef>

// Task memory
void *CoTaskMemAlloc(std::size_t cb);
void *CoTaskMemRealloc(void *pv, std::size_t cb);
void CoTaskMemFree(void *pv);

// BSTR
BSTR SysAllocString(const OLECHAR *psz);
BSTR SysAllocStringLen(const OLECHAR *strIn, UINT ui); // strIn may be null: ui zero units
BSTR SysAllocStringByteLen(const char *psz, UINT len);
INT SysReAllocString(BSTR *pbstr, const OLECHAR *psz);
INT SysReAllocStringLen(BSTR *pbstr, const OLECHAR *psz, UINT len);
void SysFreeString(BSTR bstrString);
UINT SysStringLen(BSTR pbstr);
UINT SysStringByteLen(BSTR bstr);

// VARIANT
void VariantInit(VARIANTARG *pvarg);
HRESULT VariantClear(VARIANTARG *pvarg);
HRESULT VariantCopy(VARIANTARG *pvargDest, const VARIANTARG *pvargSrc);
HRESULT VariantCopyInd(VARIANT *pvarDest, const VARIANTARG *pvargSrc);
HRESULT VariantChangeType(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, USHORT wFlags,
                          VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, LCID lcid,
                            USHORT wFlags, VARTYPE vt);
// The runtime keeps no calendar: the text of a VT_DATE comes from the one
// function a script engine lends it (the date's text in the engine's locale,
// or null). Without one, a date has no text (DISP_E_TYPEMISMATCH).
using DateTextFunction = BSTR (*)(DATE date);
void SetDateTextFunction(DateTextFunction f);

// SAFEARRAY. Indexes passed to the element functions list the left-most
// dimension first (rgIndices[0] is dimension 1, the one varying fastest in memory).
SAFEARRAY *SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND *rgsabound);
SAFEARRAY *SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
// Our own addition: SafeArrayCreate for a caller that writes every element at
// once; elements of plain numbers start unset (saves clearing a large array),
// elements that own something (BSTR, VARIANT, interfaces) start zeroed as ever.
SAFEARRAY *SafeArrayCreateForOverwrite(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND *rgsabound);
HRESULT SafeArrayDestroy(SAFEARRAY *psa);
HRESULT SafeArrayCopy(SAFEARRAY *psa, SAFEARRAY **ppsaOut);
HRESULT SafeArrayLock(SAFEARRAY *psa);
HRESULT SafeArrayUnlock(SAFEARRAY *psa);
HRESULT SafeArrayAccessData(SAFEARRAY *psa, void **ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY *psa);
HRESULT SafeArrayPtrOfIndex(SAFEARRAY *psa, const LONG *rgIndices, void **ppvData);
HRESULT SafeArrayGetElement(SAFEARRAY *psa, const LONG *rgIndices, void *pv);
HRESULT SafeArrayPutElement(SAFEARRAY *psa, const LONG *rgIndices, void *pv);
HRESULT SafeArrayGetLBound(SAFEARRAY *psa, UINT nDim, LONG *plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY *psa, UINT nDim, LONG *plUbound);
UINT SafeArrayGetDim(SAFEARRAY *psa);
UINT SafeArrayGetElemsize(SAFEARRAY *psa);
HRESULT SafeArrayGetVartype(SAFEARRAY *psa, VARTYPE *pvt);

// PROPVARIANT
void PropVariantInit(PROPVARIANT *pvar);
HRESULT PropVariantClear(PROPVARIANT *pvar);
HRESULT PropVariantCopy(PROPVARIANT *pvarDest, const PROPVARIANT *pvarSrc);

// Error info, kept per thread. GetErrorInfo hands over the thread's object and
// clears it; S_FALSE when there is none.
HRESULT CreateErrorInfo(ICreateErrorInfo **pperrinfo);
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo *perrinfo);
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo **pperrinfo);

// In-process activation through the class registry (see ClassRegistry).
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_ALL = 0x17;
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void *pvReserved, REFIID riid,
                         void **ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown *pUnkOuter, DWORD dwClsContext, REFIID riid,
                         void **ppv);
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID *lpclsid);
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR *lplpszProgID); // task memory
HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID *pclsid);
HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR *lplpsz); // task memory
// Class objects this process serves (the local server's). A single-use class
// object is handed out once and then withdrawn; CoGetClassObject with
// CLSCTX_LOCAL_SERVER finds the registered ones.
constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;
HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown *pUnk, DWORD dwClsContext, DWORD flags,
                              DWORD *lpdwRegister);
HRESULT CoRevokeClassObject(DWORD dwRegister);
// Type libraries: a program or library announces the library in code that its
// file holds (orlix::com::registerTypeLibraryFile); LoadTypeLib finds it by that
// file, and reads any other file as a compiled type library (.tlb, .olb;
// TYPE_E_UNSUPFORMAT, TYPE_E_INVDATAREAD for files it cannot take).
// LoadRegTypeLib loads the file the class registry names for the libid.
HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib **pptlib);
HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                       ITypeLib **pptlib);
// Unloads the libraries loaded for activation whose DllCanUnloadNow says S_OK.
void CoFreeUnusedLibraries();
