#include "platform/com/dispatchcall.h"

#include "platform/com/comerror.h"
#include "platform/com/excepinfo.h"

#include <utility>
#include <vector>

namespace orlix::com {

HRESULT getDispId(IDispatch *object, std::u16string_view name, DISPID *id)
{
    if (!object || !id)
        return E_POINTER;
    std::u16string text(name);
    LPOLESTR names[] = {text.data()};
    return object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
}

HRESULT invoke(IDispatch *object, DISPID id, WORD flags, std::span<Variant> args, Variant *result,
               UINT *argErr)
{
    if (!object)
        return E_POINTER;
    try {
        std::vector<VARIANT> reversed(args.rbegin(), args.rend()); // borrowed, not owned
        DISPID putId = DISPID_PROPERTYPUT;
        const bool isPut = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
        DISPPARAMS params{reversed.data(), isPut && !args.empty() ? &putId : nullptr,
                          UINT(reversed.size()), isPut && !args.empty() ? 1u : 0u};
        EXCEPINFO excep{};
        UINT err = 0;
        Variant ignored;
        HRESULT hr = object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                    result ? result->put() : ignored.put(), &excep, &err);
        if (argErr)
            *argErr = err;
        if (hr == DISP_E_EXCEPTION) {
            if (excep.pfnDeferredFillIn)
                excep.pfnDeferredFillIn(&excep);
            const HRESULT code = excep.scode ? excep.scode : E_FAIL;
            const BStr source = BStr::adopt(std::exchange(excep.bstrSource, nullptr));
            const BStr description = BStr::adopt(std::exchange(excep.bstrDescription, nullptr));
            clearExcepInfo(excep);
            hr = setError(code, source.view(), description.view());
        }
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

namespace {
HRESULT byName(IDispatch *object, std::u16string_view name, WORD flags, std::span<Variant> args,
               Variant *result)
{
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = getDispId(object, name, &id);
    if (FAILED(hr))
        return hr;
    return invoke(object, id, flags, args, result);
}
} // namespace

HRESULT callMethod(IDispatch *object, std::u16string_view name, std::span<Variant> args,
                   Variant *result)
{
    return byName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, result);
}

HRESULT getProperty(IDispatch *object, std::u16string_view name, Variant *result,
                    std::span<Variant> args)
{
    return byName(object, name, DISPATCH_PROPERTYGET, args, result);
}

HRESULT putProperty(IDispatch *object, std::u16string_view name, const Variant &value,
                    std::span<Variant> args)
{
    try {
        std::vector<Variant> all(args.begin(), args.end());
        all.push_back(value);
        return byName(object, name, DISPATCH_PROPERTYPUT, all, nullptr);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // namespace orlix::com
