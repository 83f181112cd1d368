#pragma once
// The runtime's interfaces: plain abstract classes whose virtual functions
// follow the documented vtable order of each interface (no virtual destructor;
// an object frees itself in Release). Each carries its documented IID as
// `iid` and its parent interface as `Base`, which ComObject and ComPtr use.

#include "platform/com/comtypes.h"

class IUnknown
{
public:
    static constexpr IID iid = makeGuid("{00000000-0000-0000-C000-000000000046}");

    virtual HRESULT QueryInterface(REFIID riid, void **ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

class ITypeInfo;

class IDispatch : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{00020400-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    virtual HRESULT GetTypeInfoCount(UINT *pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo **ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID lcid,
                                  DISPID *rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                           DISPPARAMS *pDispParams, VARIANT *pVarResult, EXCEPINFO *pExcepInfo,
                           UINT *puArgErr) = 0;

protected:
    ~IDispatch() = default;
};

namespace orlix::com {
struct InterfaceInfo;
}

// Type information of one interface, served from the type-library model. It
// offers the name and documentation look-ups of the system's type information
// and, in place of its binary type descriptions, the model itself.
class ITypeInfo : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{00020401-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    virtual HRESULT GetIDsOfNames(LPOLESTR *rgszNames, UINT cNames, MEMBERID *pMemId) = 0;
    virtual HRESULT GetDocumentation(MEMBERID memid, BSTR *pBstrName, BSTR *pBstrDocString,
                                     DWORD *pdwHelpContext, BSTR *pBstrHelpFile) = 0;
    virtual HRESULT GetNames(MEMBERID memid, BSTR *rgBstrNames, UINT cMaxNames, UINT *pcNames) = 0;
    // The interface described (valid while this object lives).
    virtual const orlix::com::InterfaceInfo *GetInterfaceInfo() = 0;

protected:
    ~ITypeInfo() = default;
};

namespace orlix::com {
struct TypeLibraryInfo;
}

// A type library served from the model (LoadTypeLib, LoadRegTypeLib): the
// model in code, or one read from a compiled library file. Its entries are the
// library's type descriptions in declaration order.
class ITypeLib : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{00020402-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    virtual UINT GetTypeInfoCount() = 0;
    // Type information of an interface entry; TYPE_E_ELEMENTNOTFOUND for the others.
    virtual HRESULT GetTypeInfo(UINT index, ITypeInfo **ppTInfo) = 0;
    // index -1: the library itself.
    virtual HRESULT GetDocumentation(INT index, BSTR *pBstrName, BSTR *pBstrDocString,
                                     DWORD *pdwHelpContext, BSTR *pBstrHelpFile) = 0;
    // The library described (valid while this object lives).
    virtual const orlix::com::TypeLibraryInfo *GetLibraryInfo() = 0;

protected:
    ~ITypeLib() = default;
};

class IClassFactory : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{00000001-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    virtual HRESULT CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;

protected:
    ~IClassFactory() = default;
};

class IConnectionPointContainer;

class IEnumConnections : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{B196B287-BAB4-101A-B69C-00AA00341D07}");
    using Base = IUnknown;

    virtual HRESULT Next(ULONG cConnections, CONNECTDATA *rgcd, ULONG *pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections **ppEnum) = 0;

protected:
    ~IEnumConnections() = default;
};

// The enumerator behind a collection's _NewEnum member (DISPID_NEWENUM), which
// For Each and Enumerator walk.
class IEnumVARIANT : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{00020404-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    virtual HRESULT Next(ULONG celt, VARIANT *rgVar, ULONG *pCeltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT **ppEnum) = 0;

protected:
    ~IEnumVARIANT() = default;
};

class IConnectionPoint : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
    using Base = IUnknown;

    virtual HRESULT GetConnectionInterface(IID *pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer **ppCPC) = 0;
    virtual HRESULT Advise(IUnknown *pUnkSink, DWORD *pdwCookie) = 0;
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections **ppEnum) = 0;

protected:
    ~IConnectionPoint() = default;
};

class IEnumConnectionPoints : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{B196B285-BAB4-101A-B69C-00AA00341D07}");
    using Base = IUnknown;

    virtual HRESULT Next(ULONG cConnections, IConnectionPoint **ppCP, ULONG *pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints **ppEnum) = 0;

protected:
    ~IEnumConnectionPoints() = default;
};

class IConnectionPointContainer : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
    using Base = IUnknown;

    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints **ppEnum) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint **ppCP) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

class ISupportErrorInfo : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
    using Base = IUnknown;

    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

// Offered by an object that names its class: the type information of its
// coclass (a script's TypeName shows the class's name).
class IProvideClassInfo : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{B196B283-BAB4-101A-B69C-00AA00341D07}");
    using Base = IUnknown;

    virtual HRESULT GetClassInfo(ITypeInfo **ppTI) = 0;

protected:
    ~IProvideClassInfo() = default;
};

class IErrorInfo : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{1CF2B120-547D-101B-8E65-08002B2BD119}");
    using Base = IUnknown;

    virtual HRESULT GetGUID(GUID *pGUID) = 0;
    virtual HRESULT GetSource(BSTR *pBstrSource) = 0;
    virtual HRESULT GetDescription(BSTR *pBstrDescription) = 0;
    virtual HRESULT GetHelpFile(BSTR *pBstrHelpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD *pdwHelpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

class ICreateErrorInfo : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{22F03340-547D-101B-8E65-08002B2BD119}");
    using Base = IUnknown;

    virtual HRESULT SetGUID(REFGUID rguid) = 0;
    virtual HRESULT SetSource(LPOLESTR szSource) = 0;
    virtual HRESULT SetDescription(LPOLESTR szDescription) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};
