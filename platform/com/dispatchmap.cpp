#include "platform/com/dispatchmap.h"

#include "platform/com/excepinfo.h"
#include "platform/com/variant_p.h"

#include <cstring>

namespace orlix::com {

DispatchCore::DispatchCore(const InterfaceInfo &itf, std::u16string source)
    : m_itf(&itf), m_source(std::move(source))
{
}

const MemberInfo &DispatchCore::memberFor(DISPID id, std::optional<InvokeKind> kind) const
{
    const MemberInfo *found = nullptr;
    for (const MemberInfo *m : m_itf->allMembers()) {
        if (m->id != id || (kind && m->kind != *kind))
            continue;
        if (found)
            throw std::logic_error("a member binding needs its invoke kind");
        found = m;
    }
    if (!found)
        throw std::logic_error("a binding names a member its interface does not declare");
    return *found;
}

void DispatchCore::addBinding(const MemberInfo &m, Thunk thunk)
{
    for (Binding &b : m_bindings)
        if (b.member == &m) {
            b.thunk = std::move(thunk);
            return;
        }
    m_bindings.push_back({&m, std::move(thunk)});
}

const DispatchCore::Binding *DispatchCore::find(DISPID id, WORD flags) const
{
    // Over the bound members only: this runs on every call.
    for (InvokeKind kind : dispatchOrder(flags))
        for (const Binding &b : m_bindings)
            if (b.member->id == id && b.member->kind == kind)
                return &b;
    return nullptr;
}

HRESULT DispatchCore::getIDsOfNames(LPOLESTR *names, UINT count, DISPID *ids) const
{
    if (!names || !ids || count == 0)
        return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    const std::u16string_view memberName(names[0] ? names[0] : u"");
    const MemberInfo *member = nullptr;
    for (const MemberInfo *m : m_itf->allMembers())
        if (namesEqual(m->name, memberName)) {
            member = m;
            break;
        }
    if (!member)
        return DISP_E_UNKNOWNNAME;
    ids[0] = member->id;
    // Further names are parameters; their DISPIDs are their positions.
    HRESULT hr = S_OK;
    for (UINT i = 1; i < count; ++i) {
        const std::u16string_view name(names[i] ? names[i] : u"");
        for (std::size_t p = 0; p < member->params.size(); ++p)
            if (!member->params[p].name.empty() && namesEqual(member->params[p].name, name))
                ids[i] = DISPID(p);
        if (ids[i] == DISPID_UNKNOWN)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

namespace {

bool isMissing(const VARIANT *v)
{
    return !v || (v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND);
}

// Stores value into the variable a VT_BYREF argument refers to, converted to
// that variable's type; the variable's old value is released.
HRESULT storeByRef(VARIANT &target, Variant &value)
{
    const VARTYPE vt = target.vt & ~VT_BYREF;
    if (vt == VT_VARIANT) {
        VariantClear(target.pvarVal);
        value.detachTo(target.pvarVal);
        return S_OK;
    }
    Variant converted;
    HRESULT hr = VariantChangeType(&converted, &value, 0, vt);
    if (FAILED(hr))
        return hr;
    VARIANT old;
    hr = detail::shallowDeref(target, old);
    if (FAILED(hr))
        return hr;
    VariantClear(&old);
    std::memcpy(target.byref, &converted.llVal, detail::variantValueSize(vt));
    VariantInit(&converted); // its value now belongs to the caller's variable
    return S_OK;
}

} // namespace

HRESULT DispatchCore::placeArguments(const MemberInfo &m, const DISPPARAMS &params,
                                     std::vector<const VARIANT *> &supplied,
                                     std::vector<UINT> &rgvargIndex, UINT *argErr) const
{
    const std::size_t n = m.params.size();
    supplied.assign(n, nullptr);
    rgvargIndex.assign(n, 0);
    const bool isPut = m.kind == InvokeKind::PropertyPut || m.kind == InvokeKind::PropertyPutRef;
    std::size_t positionalSlots = n;
    for (UINT k = 0; k < params.cNamedArgs; ++k) {
        const DISPID named = params.rgdispidNamedArgs[k];
        std::size_t slot = 0;
        if (named == DISPID_PROPERTYPUT && isPut && n > 0) {
            slot = n - 1; // the new value
            positionalSlots = n - 1;
        } else if (named >= 0 && std::size_t(named) < n && named != DISPID_PROPERTYPUT) {
            slot = std::size_t(named);
        } else {
            if (argErr)
                *argErr = k;
            return DISP_E_PARAMNOTFOUND;
        }
        if (supplied[slot]) {
            if (argErr)
                *argErr = k;
            return DISP_E_PARAMNOTFOUND;
        }
        supplied[slot] = &params.rgvarg[k];
        rgvargIndex[slot] = k;
    }
    const UINT positional = params.cArgs - params.cNamedArgs;
    if (positional > positionalSlots)
        return DISP_E_BADPARAMCOUNT;
    for (UINT j = 0; j < positional; ++j) {
        const UINT index = params.cArgs - 1 - j; // arguments arrive last first
        if (supplied[j]) {
            if (argErr)
                *argErr = index;
            return DISP_E_PARAMNOTFOUND;
        }
        supplied[j] = &params.rgvarg[index];
        rgvargIndex[j] = index;
    }
    if (params.cArgs < m.requiredCount())
        return DISP_E_BADPARAMCOUNT;
    return S_OK;
}

HRESULT DispatchCore::invoke(void *object, DISPID id, WORD flags, DISPPARAMS *params,
                             VARIANT *result, EXCEPINFO *excepInfo, UINT *argErr) const
{
    if (!params)
        return E_INVALIDARG;
    if (params->cNamedArgs > params->cArgs || (params->cArgs && !params->rgvarg) ||
        (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;
    const Binding *binding = find(id, flags);
    if (!binding)
        return DISP_E_MEMBERNOTFOUND;
    const MemberInfo *m = binding->member;

    try {
        std::vector<const VARIANT *> supplied;
        std::vector<UINT> rgvargIndex;
        HRESULT hr = placeArguments(*m, *params, supplied, rgvargIndex, argErr);
        if (FAILED(hr))
            return hr;

        const std::size_t n = m->params.size();
        detail::ArgFrame frame;
        frame.args.assign(n, nullptr);
        frame.outs.resize(n);
        std::vector<Variant> converted(n);
        for (std::size_t i = 0; i < n; ++i) {
            const ParamInfo &p = m->params[i];
            const VARIANT *arg = supplied[i];
            const VARTYPE vt = p.type.variantType();
            auto fail = [&](HRESULT code) {
                if (argErr)
                    *argErr = rgvargIndex[i];
                return code;
            };
            if (p.isOut() && !isMissing(arg) && !(arg->vt & VT_BYREF))
                return fail(DISP_E_TYPEMISMATCH); // an out argument must name a variable
            if (isMissing(arg)) {
                if (!p.isOptional())
                    return DISP_E_PARAMNOTOPTIONAL;
                if (p.flags & ParamHasDefault) {
                    hr = VariantChangeType(&converted[i], &p.defaultValue, 0, vt);
                    if (FAILED(hr))
                        return fail(hr);
                } else if (vt == VT_VARIANT) {
                    converted[i] = Variant::missing();
                } else {
                    converted[i].vt = vt; // the type's zero value
                }
                frame.args[i] = &converted[i];
                continue;
            }
            if (!p.isIn())
                continue; // a pure out parameter starts empty
            if (vt == VT_VARIANT) {
                if (arg->vt == (VT_BYREF | VT_VARIANT) && !p.isOut()) {
                    frame.args[i] = arg->pvarVal;
                    continue;
                }
                hr = (arg->vt & VT_BYREF) ? VariantCopyInd(&converted[i], arg) : S_OK;
                if (SUCCEEDED(hr) && !(arg->vt & VT_BYREF)) {
                    frame.args[i] = arg; // passed as the caller gave it
                    continue;
                }
            } else {
                hr = VariantChangeType(&converted[i], arg, 0, vt);
            }
            if (FAILED(hr))
                return fail(hr);
            // Objects are passed as the interface the declaration names.
            const InterfaceInfo *declared = p.type.interfaceInfo();
            if (declared && (vt == VT_DISPATCH || vt == VT_UNKNOWN) && converted[i].punkVal) {
                void *itf = nullptr;
                if (FAILED(converted[i].punkVal->QueryInterface(declared->iid, &itf)))
                    return fail(DISP_E_TYPEMISMATCH);
                converted[i].punkVal->Release();
                converted[i].punkVal = static_cast<IUnknown *>(itf);
            }
            frame.args[i] = &converted[i];
        }

        // Error info present after the call is the member's own.
        SetErrorInfo(0, nullptr);
        hr = guarded(
            m_source, [&] { return binding->thunk(object, frame); }, m_itf->iid);
        if (FAILED(hr)) {
            if (!excepInfo)
                return hr;
            fillExcepInfo(*excepInfo, hr);
            return DISP_E_EXCEPTION;
        }
        for (std::size_t i = 0; i < n; ++i)
            if (m->params[i].isOut() && !isMissing(supplied[i])) {
                hr = storeByRef(*const_cast<VARIANT *>(supplied[i]), frame.outs[i]);
                if (FAILED(hr))
                    return hr;
            }
        if (result)
            frame.result.detachTo(result);
        return S_OK;
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

} // namespace orlix::com
