// Type information served from an interface description.

#include "platform/com/bstr.h"
#include "platform/com/dispatchmap.h"

namespace orlix::com {

namespace {

// Passed as the member id, this value asks GetDocumentation about the type itself (the name and
// help held by the object) rather than about one of its members.
constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

// Answers ITypeInfo calls from an InterfaceInfo. The description and the name and help strings are
// held by reference, so they must outlive the object; m_owner, when given, holds whatever keeps
// them alive.
class TypeInfo final : public ComObject<TypeInfo, ITypeInfo>
{
public:
    static constexpr bool countsForModule = false;

    TypeInfo(const InterfaceInfo &itf, std::shared_ptr<const void> owner)
        : m_itf(itf), m_name(itf.name), m_help(itf.help), m_owner(std::move(owner))
    {
    }
    // Built for a coclass, the object reports the class's name and help while its members come
    // from the interface passed in. No owner is held, so both descriptions must outlive the
    // object.
    TypeInfo(const CoClassInfo &coclass, const InterfaceInfo &itf)
        : m_itf(itf), m_name(coclass.name), m_help(coclass.help)
    {
    }

    HRESULT GetIDsOfNames(LPOLESTR *rgszNames, UINT cNames, MEMBERID *pMemId) override
    {
        // Name lookup is delegated to DispatchCore over the same interface description.
        return guarded(
            u"", [&] { return DispatchCore(m_itf, {}).getIDsOfNames(rgszNames, cNames, pMemId); });
    }

    HRESULT GetDocumentation(MEMBERID memid, BSTR *name, BSTR *doc, DWORD *helpContext,
                             BSTR *helpFile) override
    {
        return guarded(u"", [&]() -> HRESULT {
            const std::u16string *n = &m_name;
            const std::u16string *d = &m_help;
            // Any id other than MEMBERID_NIL must name a member, else TYPE_E_ELEMENTNOTFOUND is
            // returned before any output is written.
            if (memid != MEMBERID_NIL) {
                const MemberInfo *m = m_itf.findMember(memid);
                if (!m)
                    return TYPE_E_ELEMENTNOTFOUND;
                n = &m->name;
                d = &m->help;
            }
            if (name)
                *name = BStr(*n).detach();
            if (doc)
                *doc = d->empty() ? nullptr : BStr(*d).detach();
            // No help context or help file is kept, so these are always zero and null.
            if (helpContext)
                *helpContext = 0;
            if (helpFile)
                *helpFile = nullptr;
            return S_OK;
        });
    }

    HRESULT GetNames(MEMBERID memid, BSTR *names, UINT cMaxNames, UINT *pcNames) override
    {
        // These checks run outside guarded, and the count is zeroed first, so every later failure
        // leaves *pcNames at zero.
        if (!names || !pcNames)
            return E_INVALIDARG;
        *pcNames = 0;
        const MemberInfo *m = m_itf.findMember(memid);
        if (!m)
            return TYPE_E_ELEMENTNOTFOUND;
        return guarded(u"", [&] {
            // Order: member name, then named parameters (unnamed ones are skipped), then the
            // result name. For a method Pixel(x, y) with result named v and cMaxNames 2, the
            // caller gets Pixel and x, and *pcNames is 2.
            std::vector<BStr> all;
            all.emplace_back(m->name);
            for (const ParamInfo &p : m->params)
                if (!p.name.empty())
                    all.emplace_back(p.name);
            // The result is the last parameter of the member's function.
            if (!m->resultName.empty())
                all.emplace_back(m->resultName);
            UINT count = 0;
            for (; count < cMaxNames && count < all.size(); ++count)
                names[count] = all[count].detach();
            *pcNames = count;
        });
    }

    const InterfaceInfo *GetInterfaceInfo() override { return &m_itf; }

private:
    // The interface whose members are served.
    const InterfaceInfo &m_itf;
    // For a coclass object this refers to the class's name, not the interface's.
    const std::u16string &m_name; // of the interface or of its class
    const std::u16string &m_help;
    // Type-erased owner of the description; empty for coclass objects.
    std::shared_ptr<const void> m_owner;
};

} // namespace

// The out pointer is nulled first; a class without a usable default interface yields
// TYPE_E_ELEMENTNOTFOUND.
HRESULT createClassTypeInfo(const CoClassInfo &coclass, ITypeInfo **ppTInfo)
{
    if (!ppTInfo)
        return E_INVALIDARG;
    *ppTInfo = nullptr;
    const InterfaceInfo *itf = coclass.defaultInterface();
    if (!itf)
        return TYPE_E_ELEMENTNOTFOUND;
    return guarded(u"", [&] { *ppTInfo = makeObject<TypeInfo>(coclass, *itf).detach(); });
}

// The owner is moved into the object, so the description stays alive for as long as any caller
// holds the returned ITypeInfo.
HRESULT createTypeInfo(const InterfaceInfo &itf, ITypeInfo **ppTInfo,
                       std::shared_ptr<const void> owner)
{
    if (!ppTInfo)
        return E_INVALIDARG;
    *ppTInfo = nullptr;
    return guarded(u"", [&] { *ppTInfo = makeObject<TypeInfo>(itf, std::move(owner)).detach(); });
}

} // namespace orlix::com
