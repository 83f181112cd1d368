/*
 * Implements the lookups and builders of the type-library model. allMembers flattens an
 * interface's base chain, base members first, so findMember and findName see inherited members
 * before the interface's own. dispatchOrder turns a set of DISPATCH_ flags into the invoke kinds
 * it may reach, and the flag-taking findMember tries them in that order. The builders fill
 * ParamInfo and MemberInfo with their flags and kinds, and namesEqual supplies the
 * case-insensitive comparison findName uses.
 */
#include "platform/com/typelib.h"

namespace orlix::com {

// A custom interface has no IDispatch, so it travels as VT_UNKNOWN. The description is held by
// pointer and must outlive the TypeDesc.
TypeDesc::TypeDesc(const InterfaceInfo &itf)
    : vt(itf.kind == InterfaceKind::Custom ? VT_UNKNOWN : VT_DISPATCH), iface(&itf)
{
}

// HRESULT and user-defined types travel as VT_I4, and a safe array travels as an array of
// variants. Every other type, including VT_BYREF-flagged ones, is returned unchanged.
VARTYPE TypeDesc::variantType() const
{
    switch (vt) {
    case VT_HRESULT:
    case VT_USERDEFINED:
        return VT_I4;
    case VT_SAFEARRAY:
        return VARTYPE(VT_ARRAY | VT_VARIANT);
    default:
        return vt;
    }
}

// Counts the parameters that are neither optional nor defaulted; for (a, [optional] b,
// [defaultvalue] c) this gives 1.
std::size_t MemberInfo::requiredCount() const
{
    std::size_t n = 0;
    for (const ParamInfo &p : params)
        if (!p.isOptional())
            ++n;
    return n;
}

unsigned InterfaceInfo::typeFlags() const
{
    switch (kind) {
    case InterfaceKind::Dual:
        return TypeDual | TypeOleAutomation | TypeDispatchable;
    case InterfaceKind::Dispatch:
        return TypeDispatchable;
    case InterfaceKind::Custom:
        return 0;
    }
    return 0;
}

// The preferred kind is searched across all members before the next kind is tried. With
// METHOD|PROPERTYGET and both a method and a getter under one id, the method wins. Flags naming
// none of the four kinds give an empty order and null.
const MemberInfo *InterfaceInfo::findMember(DISPID id, WORD dispatchFlags) const
{
    // Built once per call, since allMembers rebuilds the whole flattened list each time.
    const auto members = allMembers();
    for (InvokeKind kind : dispatchOrder(dispatchFlags))
        for (const MemberInfo *m : members)
            if (m->id == id && m->kind == kind)
                return m;
    return nullptr;
}

std::vector<InvokeKind> dispatchOrder(WORD dispatchFlags)
{
    // A put may be served by the put or the put-by-reference, the one asked
    // for first; a call that allows a method and a property get takes either.
    if (dispatchFlags & DISPATCH_PROPERTYPUTREF)
        return {InvokeKind::PropertyPutRef, InvokeKind::PropertyPut};
    if (dispatchFlags & DISPATCH_PROPERTYPUT)
        return {InvokeKind::PropertyPut, InvokeKind::PropertyPutRef};
    std::vector<InvokeKind> order;
    if (dispatchFlags & DISPATCH_METHOD)
        order.push_back(InvokeKind::Method);
    if (dispatchFlags & DISPATCH_PROPERTYGET)
        order.push_back(InvokeKind::PropertyGet);
    return order;
}

// Any kind matches, so for a property with a get and a put under one id, whichever is declared
// first is returned.
const MemberInfo *InterfaceInfo::findMember(DISPID id) const
{
    for (const MemberInfo *m : allMembers())
        if (m->id == id)
            return m;
    return nullptr;
}

std::optional<DISPID> InterfaceInfo::findName(std::u16string_view name) const
{
    // Returns the first match; a property's get and put share one id, so either would give the
    // same answer.
    for (const MemberInfo *m : allMembers())
        if (namesEqual(m->name, name))
            return m->id;
    return std::nullopt;
}

// Recursive along base, so the chain must end; readTypeLibrary checks this for loaded libraries.
std::vector<const MemberInfo *> InterfaceInfo::allMembers() const
{
    std::vector<const MemberInfo *> all;
    if (base)
        all = base->allMembers();
    for (const MemberInfo &m : members)
        all.push_back(&m);
    return all;
}

const InterfaceInfo *CoClassInfo::defaultInterface() const
{
    // Returns the first match in declaration order, or null if none qualifies.
    for (const Impl &i : interfaces)
        if ((i.flags & ImplDefault) && !(i.flags & (ImplSource | ImplRestricted)))
            return i.itf;
    return nullptr;
}

const InterfaceInfo *CoClassInfo::defaultSource() const
{
    // Restricted sources are not excluded here, unlike in defaultInterface.
    for (const Impl &i : interfaces)
        if ((i.flags & ImplDefault) && (i.flags & ImplSource))
            return i.itf;
    return nullptr;
}

const InterfaceInfo *TypeLibraryInfo::findInterface(REFIID iid) const
{
    // get_if selects only interface entries; every other kind of entry is skipped.
    for (const Entry &e : types)
        if (auto *const *itf = std::get_if<const InterfaceInfo *>(&e); itf && (*itf)->iid == iid)
            return *itf;
    return nullptr;
}

const CoClassInfo *TypeLibraryInfo::findCoClass(REFCLSID clsid) const
{
    for (const Entry &e : types)
        if (auto *const *c = std::get_if<const CoClassInfo *>(&e); c && (*c)->clsid == clsid)
            return *c;
    return nullptr;
}

std::u16string_view TypeLibraryInfo::entryName(const Entry &e)
{
    // Each alternative of Entry has a name member, so one generic lambda serves all of them.
    return std::visit([](auto *t) -> std::u16string_view { return t->name; }, e);
}

ParamInfo param(std::u16string name, TypeDesc type)
{
    return ParamInfo{std::move(name), std::move(type), ParamIn, {}};
}

ParamInfo outParam(std::u16string name, TypeDesc type)
{
    return ParamInfo{std::move(name), std::move(type), ParamOut, {}};
}

ParamInfo inOutParam(std::u16string name, TypeDesc type)
{
    return ParamInfo{std::move(name), std::move(type), ParamIn | ParamOut, {}};
}

ParamInfo optionalParam(std::u16string name, TypeDesc type, Variant defaultValue)
{
    // An empty default makes the parameter merely optional; any other value is stored and marked
    // as a default. Either way isOptional() is true.
    const unsigned flags = ParamIn | (defaultValue.isEmpty() ? ParamOptional : ParamHasDefault);
    return ParamInfo{std::move(name), std::move(type), flags, std::move(defaultValue)};
}

MemberInfo method(DISPID id, std::u16string name, std::vector<ParamInfo> params, TypeDesc result,
                  std::u16string help, unsigned flags)
{
    return MemberInfo{
        id, std::move(name), InvokeKind::Method, std::move(params), result, std::move(help), flags,
        {}};
}

MemberInfo propGet(DISPID id, std::u16string name, TypeDesc result, std::vector<ParamInfo> params,
                   std::u16string help, unsigned flags)
{
    return MemberInfo{id,
                      std::move(name),
                      InvokeKind::PropertyGet,
                      std::move(params),
                      result,
                      std::move(help),
                      flags,
                      {}};
}

MemberInfo propPut(DISPID id, std::u16string name, TypeDesc value, std::vector<ParamInfo> params,
                   std::u16string help, unsigned flags, std::u16string valueName)
{
    // The new value is appended as the last parameter, after any index parameters, under valueName
    // (which may be empty). The result is left empty.
    params.push_back(param(std::move(valueName), std::move(value)));
    return MemberInfo{
        id, std::move(name), InvokeKind::PropertyPut, std::move(params), {}, std::move(help), flags,
        {}};
}

MemberInfo propPutRef(DISPID id, std::u16string name, TypeDesc value, std::vector<ParamInfo> params,
                      std::u16string help, unsigned flags)
{
    // Built as a put and then retagged, so the value parameter keeps an empty name.
    MemberInfo m =
        propPut(id, std::move(name), std::move(value), std::move(params), std::move(help), flags);
    m.kind = InvokeKind::PropertyPutRef;
    return m;
}

bool namesEqual(std::u16string_view a, std::u16string_view b)
{
    // Unequal lengths can never match, because folding maps one unit to one unit.
    if (a.size() != b.size())
        return false;
    auto fold = [](char16_t c) {
        // Folds ASCII A–Z and Latin-1 U+00C0–U+00DE, except the multiplication sign U+00D7, to
        // lower case by adding 32; for example É (0xC9) becomes é (0xE9). Every other unit must
        // match exactly.
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            return char16_t(c + 32);
        return c;
    };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

} // namespace orlix::com
