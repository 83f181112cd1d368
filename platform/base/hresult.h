#pragma once
// Result codes of the COM-shaped platform layer, with the values Windows gives
// them, so that callers (and stored error texts) compare them as on Windows.

#include <cstdint>

using HRESULT = std::int32_t;

constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

constexpr HRESULT hresultFromBits(std::uint32_t bits)
{
    return static_cast<HRESULT>(bits);
}

// Every result with its bits, once. X(name, bits) gives a result its name;
// ALIAS(name, bits) defines a second name for a value listed before it, which
// hresultName does not answer.
#define ORLIX_HRESULTS(X, ALIAS)                                                                   \
    /* Generic results */                                                                          \
    X(S_OK, 0x00000000u)                                                                           \
    X(S_FALSE, 0x00000001u)                                                                        \
    X(E_NOTIMPL, 0x80004001u)                                                                      \
    X(E_NOINTERFACE, 0x80004002u)                                                                  \
    X(E_POINTER, 0x80004003u)                                                                      \
    X(E_ABORT, 0x80004004u)                                                                        \
    X(E_FAIL, 0x80004005u)                                                                         \
    X(E_UNEXPECTED, 0x8000FFFFu)                                                                   \
    X(E_ACCESSDENIED, 0x80070005u)                                                                 \
    X(E_HANDLE, 0x80070006u)                                                                       \
    X(E_OUTOFMEMORY, 0x8007000Eu)                                                                  \
    X(E_INVALIDARG, 0x80070057u)                                                                   \
    X(E_PENDING, 0x8000000Au)                                                                      \
    X(E_BOUNDS, 0x8000000Bu)                                                                       \
    /* Dispatch and type-library results (facility 2) */                                           \
    X(DISP_E_UNKNOWNINTERFACE, 0x80020001u)                                                        \
    X(DISP_E_MEMBERNOTFOUND, 0x80020003u)                                                          \
    X(DISP_E_PARAMNOTFOUND, 0x80020004u)                                                           \
    X(DISP_E_TYPEMISMATCH, 0x80020005u)                                                            \
    X(DISP_E_UNKNOWNNAME, 0x80020006u)                                                             \
    X(DISP_E_NONAMEDARGS, 0x80020007u)                                                             \
    X(DISP_E_BADVARTYPE, 0x80020008u)                                                              \
    X(DISP_E_EXCEPTION, 0x80020009u)                                                               \
    X(DISP_E_OVERFLOW, 0x8002000Au)                                                                \
    X(DISP_E_BADINDEX, 0x8002000Bu)                                                                \
    X(DISP_E_UNKNOWNLCID, 0x8002000Cu)                                                             \
    X(DISP_E_ARRAYISLOCKED, 0x8002000Du)                                                           \
    X(DISP_E_BADPARAMCOUNT, 0x8002000Eu)                                                           \
    X(DISP_E_PARAMNOTOPTIONAL, 0x8002000Fu)                                                        \
    X(DISP_E_BADCALLEE, 0x80020010u)                                                               \
    X(DISP_E_NOTACOLLECTION, 0x80020011u)                                                          \
    X(DISP_E_DIVBYZERO, 0x80020012u)                                                               \
    X(DISP_E_BUFFERTOOSMALL, 0x80020013u)                                                          \
    X(TYPE_E_INVDATAREAD, 0x80028018u)                                                             \
    X(TYPE_E_UNSUPFORMAT, 0x80028019u)                                                             \
    X(TYPE_E_LIBNOTREGISTERED, 0x8002801Du)                                                        \
    X(TYPE_E_INVALIDSTATE, 0x80028029u)                                                            \
    X(TYPE_E_ELEMENTNOTFOUND, 0x8002802Bu)                                                         \
    X(TYPE_E_TYPEMISMATCH, 0x80028CA0u)                                                            \
    X(TYPE_E_IOERROR, 0x80028CA2u)                                                                 \
    X(TYPE_E_CANTLOADLIBRARY, 0x80029C4Au)                                                         \
    /* Class objects, registration and activation (facility 4) */                                  \
    X(CLASS_E_NOAGGREGATION, 0x80040110u)                                                          \
    X(CLASS_E_CLASSNOTAVAILABLE, 0x80040111u)                                                      \
    X(CLASS_E_NOTLICENSED, 0x80040112u)                                                            \
    X(REGDB_E_READREGDB, 0x80040150u)                                                              \
    X(REGDB_E_WRITEREGDB, 0x80040151u)                                                             \
    X(REGDB_E_KEYMISSING, 0x80040152u)                                                             \
    X(REGDB_E_INVALIDVALUE, 0x80040153u)                                                           \
    X(REGDB_E_CLASSNOTREG, 0x80040154u)                                                            \
    X(REGDB_E_IIDNOTREG, 0x80040155u)                                                              \
    X(CO_E_NOTINITIALIZED, 0x800401F0u)                                                            \
    X(CO_E_CLASSSTRING, 0x800401F3u)                                                               \
    X(CO_E_APPNOTFOUND, 0x800401F5u)                                                               \
    X(CO_E_DLLNOTFOUND, 0x800401F8u)                                                               \
    X(CO_E_ERRORINDLL, 0x800401F9u)                                                                \
    X(CO_E_OBJISREG, 0x800401FBu)                                                                  \
    X(CO_E_OBJNOTCONNECTED, 0x800401FDu)                                                           \
    /* The connection-point and self-registration ranges share their first values. */              \
    X(CONNECT_E_NOCONNECTION, 0x80040200u)                                                         \
    X(CONNECT_E_ADVISELIMIT, 0x80040201u)                                                          \
    X(CONNECT_E_CANNOTCONNECT, 0x80040202u)                                                        \
    X(CONNECT_E_OVERRIDDEN, 0x80040203u)                                                           \
    ALIAS(SELFREG_E_TYPELIB, 0x80040200u)                                                          \
    ALIAS(SELFREG_E_CLASS, 0x80040201u)                                                            \
    X(CO_E_SERVER_EXEC_FAILURE, 0x80080005u)                                                       \
    /* Structured storage (facility 3) */                                                          \
    X(STG_E_INVALIDFUNCTION, 0x80030001u)                                                          \
    X(STG_E_FILENOTFOUND, 0x80030002u)                                                             \
    X(STG_E_PATHNOTFOUND, 0x80030003u)                                                             \
    X(STG_E_TOOMANYOPENFILES, 0x80030004u)                                                         \
    X(STG_E_ACCESSDENIED, 0x80030005u)                                                             \
    X(STG_E_INVALIDHANDLE, 0x80030006u)                                                            \
    X(STG_E_INSUFFICIENTMEMORY, 0x80030008u)                                                       \
    X(STG_E_INVALIDPOINTER, 0x80030009u)                                                           \
    X(STG_E_NOMOREFILES, 0x80030012u)                                                              \
    X(STG_E_DISKISWRITEPROTECTED, 0x80030013u)                                                     \
    X(STG_E_SEEKERROR, 0x80030019u)                                                                \
    X(STG_E_WRITEFAULT, 0x8003001Du)                                                               \
    X(STG_E_READFAULT, 0x8003001Eu)                                                                \
    X(STG_E_SHAREVIOLATION, 0x80030020u)                                                           \
    X(STG_E_LOCKVIOLATION, 0x80030021u)                                                            \
    X(STG_E_FILEALREADYEXISTS, 0x80030050u)                                                        \
    X(STG_E_INVALIDPARAMETER, 0x80030057u)                                                         \
    X(STG_E_MEDIUMFULL, 0x80030070u)                                                               \
    X(STG_E_PROPSETMISMATCHED, 0x800300F0u)                                                        \
    X(STG_E_ABNORMALAPIEXIT, 0x800300FAu)                                                          \
    X(STG_E_INVALIDHEADER, 0x800300FBu)                                                            \
    X(STG_E_INVALIDNAME, 0x800300FCu)                                                              \
    X(STG_E_UNKNOWN, 0x800300FDu)                                                                  \
    X(STG_E_UNIMPLEMENTEDFUNCTION, 0x800300FEu)                                                    \
    X(STG_E_INVALIDFLAG, 0x800300FFu)                                                              \
    X(STG_E_INUSE, 0x80030100u)                                                                    \
    X(STG_E_NOTCURRENT, 0x80030101u)                                                               \
    X(STG_E_REVERTED, 0x80030102u)                                                                 \
    X(STG_E_CANTSAVE, 0x80030103u)                                                                 \
    X(STG_E_OLDFORMAT, 0x80030104u)                                                                \
    X(STG_E_OLDDLL, 0x80030105u)                                                                   \
    X(STG_E_SHAREREQUIRED, 0x80030106u)                                                            \
    X(STG_E_NOTFILEBASEDSTORAGE, 0x80030107u)                                                      \
    X(STG_E_EXTANTMARSHALLINGS, 0x80030108u)                                                       \
    X(STG_E_DOCFILECORRUPT, 0x80030109u)                                                           \
    X(STG_E_BADBASEADDRESS, 0x80030110u)                                                           \
    X(STG_E_DOCFILETOOLARGE, 0x80030111u)                                                          \
    X(STG_E_NOTSIMPLEFORMAT, 0x80030112u)                                                          \
    X(STG_E_INCOMPLETE, 0x80030201u)                                                               \
    X(STG_E_TERMINATED, 0x80030202u)

#define ORLIX_DEFINE_HRESULT(name, bits) constexpr HRESULT name = hresultFromBits(bits);
ORLIX_HRESULTS(ORLIX_DEFINE_HRESULT, ORLIX_DEFINE_HRESULT)
#undef ORLIX_DEFINE_HRESULT

// Win32 error codes wrapped as results (facility 7)
constexpr HRESULT hresultFromWin32(std::uint32_t code)
{
    return code == 0 ? S_OK : hresultFromBits((code & 0xFFFFu) | 0x80070000u);
}

// The symbolic name of a result ("E_INVALIDARG"), or nullptr for a value not
// listed here. Where two ranges share a value the connection-point name wins.
constexpr const char *hresultName(HRESULT hr)
{
#define ORLIX_NAME_HRESULT(name, bits)                                                             \
    if (hr == name)                                                                                \
        return #name;
#define ORLIX_SKIP_HRESULT(name, bits)
    ORLIX_HRESULTS(ORLIX_NAME_HRESULT, ORLIX_SKIP_HRESULT)
#undef ORLIX_NAME_HRESULT
#undef ORLIX_SKIP_HRESULT
    return nullptr;
}
