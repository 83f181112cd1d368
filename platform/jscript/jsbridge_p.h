#pragma once
// Between the COM-shaped runtime and SpiderMonkey: VARIANT <-> JS value,
// IDispatch objects as late-bound script objects, script objects as
// IDispatch, safe arrays as VBArray objects. Everything here runs on the
// script thread inside the engine's realm.

#include "platform/com/variant.h"

#include <js/Array.h>
#include <jsapi.h>

#include <string>
#include <string_view>

namespace orlix::jscript {

class JScriptEngine;

// JScript's error numbers (as HRESULTs) that the engine raises itself.
inline constexpr HRESULT JSERR_CANT_CREATE_OBJECT = static_cast<HRESULT>(0x800A01AD); // 429
inline constexpr HRESULT JSERR_SYNTAX = static_cast<HRESULT>(0x800A03EA);             // 1002
inline constexpr HRESULT JSERR_EXCEPTION = static_cast<HRESULT>(0x800A139E);          // 5022
inline constexpr HRESULT JSERR_VBARRAY_EXPECTED = static_cast<HRESULT>(0x800A13A3);   // 5029

std::u16string toU16(JSContext *cx, JSString *s);
std::u16string toU16(JSContext *cx, JS::HandleValue v); // ToString, empty on failure
JSString *newString(JSContext *cx, std::u16string_view s);

// Throws a JS Error with this message and `number` (the HRESULT, signed).
bool throwError(JSContext *cx, HRESULT number, std::u16string_view message);

bool variantToValue(JSContext *cx, const VARIANT &v, JS::MutableHandleValue out);
// False with a pending exception when the value cannot travel.
bool valueToVariant(JSContext *cx, JS::HandleValue v, orlix::com::Variant *out);

// A script object over an IDispatch (a new reference is kept).
JSObject *wrapDispatch(JSContext *cx, IDispatch *disp);
// A function calling the member `id` of a wrapper with its arguments.
JSObject *memberFunction(JSContext *cx, JS::HandleObject wrapper, DISPID id, const char *name);
// The IDispatch a wrapper holds, or null for other objects.
IDispatch *unwrapDispatch(JSObject *obj);
// Property get through the late-bound rules: a property without required
// arguments gives its value, a method (or indexed property) a callable.
bool dispatchGet(JSContext *cx, JS::HandleObject wrapper, std::u16string_view name,
                 JS::MutableHandleValue vp, bool *found);
bool dispatchPut(JSContext *cx, JS::HandleObject wrapper, std::u16string_view name,
                 JS::HandleValue v);

// VBArray: the constructor on the global, and safe arrays as its instances.
bool defineVBArray(JSContext *cx, JS::HandleObject global);
// newVBArray takes over the array; handedOver: as a value from the host,
// whose typeof is "unknown" (the constructor's instances are objects).
JSObject *newVBArray(JSContext *cx, SAFEARRAY *copy, bool handedOver = false);
SAFEARRAY *vbArrayOf(JSObject *obj);
bool isHandedOverArray(JSObject *obj);

// A script object as IDispatch (the global one for GetScriptDispatch). It
// holds the object until the engine drops its realm, then answers E_UNEXPECTED.
HRESULT newObjectDispatch(JScriptEngine *engine, JS::HandleObject obj, IDispatch **out);
class ObjectDispatch;
void dropObjectDispatch(ObjectDispatch *d);

} // namespace orlix::jscript
