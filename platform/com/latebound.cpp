#include "platform/com/latebound.h"

#include "platform/com/bstr.h"

namespace orlix::com {

namespace {

class NamedTypeInfo : public ComObject<NamedTypeInfo, ITypeInfo>
{
public:
    static constexpr bool countsForModule = false;
    explicit NamedTypeInfo(std::u16string name) : m_name(std::move(name)) {}

    HRESULT GetIDsOfNames(LPOLESTR *, UINT, MEMBERID *) override { return E_NOTIMPL; }
    HRESULT GetDocumentation(MEMBERID memid, BSTR *name, BSTR *doc, DWORD *helpContext,
                             BSTR *helpFile) override
    {
        if (memid != DISPID_UNKNOWN) // the type itself
            return TYPE_E_ELEMENTNOTFOUND;
        if (name)
            *name = BStr(m_name).detach();
        if (doc)
            *doc = nullptr;
        if (helpContext)
            *helpContext = 0;
        if (helpFile)
            *helpFile = nullptr;
        return S_OK;
    }
    HRESULT GetNames(MEMBERID, BSTR *, UINT, UINT *pcNames) override
    {
        if (pcNames)
            *pcNames = 0;
        return E_NOTIMPL;
    }
    const InterfaceInfo *GetInterfaceInfo() override { return nullptr; }

private:
    std::u16string m_name;
};

} // namespace

ComPtr<ITypeInfo> makeNamedTypeInfo(std::u16string name)
{
    return makeObject<NamedTypeInfo>(std::move(name));
}

HRESULT lateBoundTypeInfoCount(std::u16string_view typeName, UINT *pctinfo)
{
    if (!pctinfo)
        return E_INVALIDARG;
    *pctinfo = typeName.empty() ? 0 : 1;
    return S_OK;
}

HRESULT lateBoundTypeInfo(std::u16string_view typeName, UINT index, ITypeInfo **ppTInfo)
{
    if (!ppTInfo)
        return E_INVALIDARG;
    *ppTInfo = nullptr;
    if (typeName.empty() || index != 0)
        return DISP_E_BADINDEX;
    *ppTInfo = makeNamedTypeInfo(std::u16string(typeName)).detach();
    return S_OK;
}

} // namespace orlix::com
