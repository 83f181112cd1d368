#pragma once
// The type library "qelwlw" in code: the bridge interface IQELWLW with its
// one method, and the coclass qelwlw that the bridge program serves.

#include "platform/com/comobject.h"
#include "platform/com/typelib.h"

namespace orlix::bridge {

class IQELWLW : public IDispatch
{
public:
    static constexpr IID iid = makeGuid("{2A433BC1-4FF0-4677-8E3A-57E171A2A8F5}");
    using Base = IDispatch;

    virtual HRESULT BlogThisSnippet(BSTR Title, BSTR Url, BSTR Comment, BSTR SnippetContents,
                                    USHORT PreserveImages) = 0;

protected:
    ~IQELWLW() = default;
};

enum : DISPID { DISPID_QELWLW_BlogThisSnippet = 201 };

inline constexpr GUID LIBID_qelwlw = makeGuid("{1473E279-7E47-407E-A730-9B9762B0B1FA}");
inline constexpr CLSID CLSID_qelwlw = makeGuid("{62BD95EE-E327-4388-AE4E-281CA8C2753C}");

const orlix::com::InterfaceInfo &qelwlwInfo();
const orlix::com::CoClassInfo &qelwlwClassInfo();
const orlix::com::TypeLibraryInfo &qelwlwTypeLibrary();

} // namespace orlix::bridge
