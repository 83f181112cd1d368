// The proxy handler that makes an IDispatch a script object. SpiderMonkey is
// built without RTTI, so this file, whose class derives from one of its own,
// is compiled without it too; nothing else lives here.

#include "platform/com/dispatchcall.h"
#include "platform/jscript/jsbridge_p.h"

#include <js/Proxy.h>
#include <jsfriendapi.h>

using namespace orlix::com;

namespace orlix::jscript {

namespace {

// An undefined private slot gives null; any other value is the IDispatch pointer that wrapDispatch
// stored as a private value.
IDispatch *dispatchOfValue(const JS::Value &priv)
{
    return priv.isUndefined() ? nullptr : static_cast<IDispatch *>(priv.toPrivate());
}

// Only string ids reach the IDispatch. The object reports no own descriptors, no keys and no
// prototype, and it stays extensible.
class DispatchProxy : public js::BaseProxyHandler
{
public:
    static const char family;
    // The address of family, not its value, identifies the handler family.
    constexpr DispatchProxy() : js::BaseProxyHandler(&family) {}

    bool getOwnPropertyDescriptor(
        JSContext *cx, JS::HandleObject proxy, JS::HandleId id,
        JS::MutableHandle<mozilla::Maybe<JS::PropertyDescriptor>> desc) const override
    {
        // No id ever has an own descriptor. Values come only through get, and existence only
        // through has.
        desc.set(mozilla::Nothing());
        return true;
    }
    bool defineProperty(JSContext *cx, JS::HandleObject proxy, JS::HandleId id,
                        JS::Handle<JS::PropertyDescriptor> desc,
                        JS::ObjectOpResult &result) const override
    {
        // Only a data descriptor with a string id becomes a put. Accessors and symbol or index ids
        // fail as read-only.
        if (desc.hasValue() && id.isString()) {
            if (!dispatchPut(cx, proxy, toU16(cx, id.toString()), desc.value()))
                return false;
            return result.succeed();
        }
        return result.failReadOnly();
    }
    bool ownPropertyKeys(JSContext *, JS::HandleObject, JS::MutableHandleIdVector) const override
    {
        // An empty key list means enumeration of the object finds nothing.
        return true;
    }
    bool delete_(JSContext *, JS::HandleObject, JS::HandleId,
                 JS::ObjectOpResult &result) const override
    {
        // Reports success without removing anything from the IDispatch.
        return result.succeed();
    }
    bool getPrototypeIfOrdinary(JSContext *, JS::HandleObject, bool *isOrdinary,
                                JS::MutableHandleObject protop) const override
    {
        *isOrdinary = true;
        // With a null prototype nothing is inherited, not even toString or valueOf, which is why
        // get supplies them.
        protop.set(nullptr);
        return true;
    }
    bool preventExtensions(JSContext *, JS::HandleObject, JS::ObjectOpResult &result) const override
    {
        // Refusing this keeps isExtensible's constant true consistent.
        return result.failCantPreventExtensions();
    }
    bool isExtensible(JSContext *, JS::HandleObject, bool *extensible) const override
    {
        *extensible = true;
        return true;
    }
    bool has(JSContext *cx, JS::HandleObject proxy, JS::HandleId id, bool *bp) const override
    {
        *bp = false;
        if (!id.isString())
            return true;
        const std::u16string name = toU16(cx, id.toString());
        DISPID dispid = DISPID_UNKNOWN;
        *bp = SUCCEEDED(getDispId(unwrapDispatch(proxy), name, &dispid));
        return true;
    }
    bool get(JSContext *cx, JS::HandleObject proxy, JS::HandleValue, JS::HandleId id,
             JS::MutableHandleValue vp) const override
    {
        vp.setUndefined();
        if (!id.isString())
            return true;
        const std::u16string name = toU16(cx, id.toString());
        bool found = false;
        if (!dispatchGet(cx, proxy, name, vp, &found))
            return false;
        // For example, "" + obj looks up toString. If the IDispatch has no such member, the
        // default-value member (DISPID_VALUE) is returned as a function instead.
        if (!found && (name == u"toString" || name == u"valueOf")) {
            // Conversions to text or number read the object's default value.
            JSObject *fn = memberFunction(cx, proxy, DISPID_VALUE, "valueOf");
            if (!fn)
                return false;
            vp.setObject(*fn);
        }
        return true;
    }
    bool set(JSContext *cx, JS::HandleObject proxy, JS::HandleId id, JS::HandleValue v,
             JS::HandleValue, JS::ObjectOpResult &result) const override
    {
        if (!id.isString())
            return result.failReadOnly();
        if (!dispatchPut(cx, proxy, toU16(cx, id.toString()), v))
            return false;
        return result.succeed();
    }
    const char *className(JSContext *, JS::HandleObject) const override { return "Object"; }
    // Keeps finalize, and so Release, off SpiderMonkey's background finalization thread.
    bool finalizeInBackground(const JS::Value &) const override { return false; }
    void finalize(JS::GCContext *, JSObject *proxy) const override
    {
        // Balances the AddRef taken in wrapDispatch.
        if (IDispatch *d = dispatchOfValue(js::GetProxyPrivate(proxy)))
            d->Release();
    }
};

const char DispatchProxy::family = 0;
// One handler serves every proxy, and unwrapDispatch recognises proxies by this instance's
// address.
const DispatchProxy dispatchProxy;

} // namespace

JSObject *wrapDispatch(JSContext *cx, IDispatch *disp)
{
    JS::RootedValue priv(cx, JS::PrivateValue(disp));
    js::ProxyOptions options;
    JSObject *obj = js::NewProxyObject(cx, &dispatchProxy, priv, nullptr, options);
    // The reference is taken only once the proxy exists, so a failed creation leaves the count
    // unchanged.
    if (obj)
        disp->AddRef();
    return obj;
}

IDispatch *unwrapDispatch(JSObject *obj)
{
    // Any other object, including proxies with another handler, yields null.
    if (!obj || !js::IsProxy(obj) || js::GetProxyHandler(obj) != &dispatchProxy)
        return nullptr;
    return dispatchOfValue(js::GetProxyPrivate(obj));
}

} // namespace orlix::jscript
