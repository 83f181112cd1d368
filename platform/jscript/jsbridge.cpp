/*
 * Bridges the SpiderMonkey JSAPI and COM automation. It converts values both ways between
 * JS::Value and VARIANT, lets scripts read, write and call IDispatch members through dispatchGet,
 * dispatchPut and bound member functions, and shows safe arrays to scripts as VBArray objects. In
 * the other direction, ObjectDispatch wraps a script object as an IDispatch the engine tracks and
 * can drop. Every failure becomes a script exception that carries a `number` property set by
 * throwError. After each host call the engine's interrupt flag is checked first, so an interrupted
 * script ends with no exception pending.
 */
#include "platform/jscript/jsbridge_p.h"

#include "platform/com/comerror.h"
#include "platform/com/dispatchcall.h"
#include "platform/com/latebound.h"
#include "platform/com/safearray.h"
#include "platform/com/typelib.h"
#include "platform/jscript/jscriptengine.h"

#include <js/Conversions.h>
#include <js/Proxy.h>
#include <js/String.h>
#include <jsfriendapi.h>

#include <cmath>
#include <vector>

using namespace orlix::com;

namespace orlix::jscript {

// Copies the string's UTF-16 units. A null string and a failed copy both give an empty result, so
// callers cannot tell them from an empty string.
std::u16string toU16(JSContext *cx, JSString *s)
{
    if (!s)
        return {};
    std::u16string out(JS_GetStringLength(s), u'\0');
    if (!JS_CopyStringChars(cx, mozilla::Range<char16_t>(out.data(), out.size()), s))
        return {};
    return out;
}

// Converts any value as the language's String() would. A conversion that throws, such as a
// throwing toString, is swallowed and gives an empty string.
std::u16string toU16(JSContext *cx, JS::HandleValue v)
{
    JS::RootedString s(cx, JS::ToString(cx, v));
    if (!s) {
        // Cleared so the swallowed failure does not surface later as an unrelated exception.
        JS_ClearPendingException(cx);
        return {};
    }
    return toU16(cx, s);
}

JSString *newString(JSContext *cx, std::u16string_view s)
{
    return JS_NewUCStringCopyN(cx, s.data(), s.size());
}

// Always returns false, so a native can end with `return throwError(...)`. The Error object is
// taken back from the pending exception, given an enumerable `number` holding the HRESULT, and set
// pending again.
bool throwError(JSContext *cx, HRESULT number, std::u16string_view message)
{
    // Reported as an error so that it carries the script's current position.
    const std::string text = BStr(message).toUtf8();
    // The message goes through "%s" so that any '%' in it is not read as a format directive.
    JS_ReportErrorUTF8(cx, "%s", text.c_str());
    JS::RootedValue err(cx);
    if (!JS_GetPendingException(cx, &err) || !err.isObject())
        return false;
    JS_ClearPendingException(cx);
    JS::RootedObject obj(cx, &err.toObject());
    // The HRESULT is reinterpreted as a signed 32-bit value, so 0x80020003 becomes -2147352573.
    JS::RootedValue num(cx, JS::Int32Value(int32_t(number)));
    if (!JS_DefineProperty(cx, obj, "number", num, JSPROP_ENUMERATE))
        return false;
    JS_SetPendingException(cx, err);
    return false;
}

// ---- IDispatch as a script object ----

namespace {

// The failure of an Invoke as a script exception (or the interrupt's silent end).
bool failInvoke(JSContext *cx, HRESULT hr, std::u16string_view name)
{
    // When the engine is interrupted, it returns false with nothing pending, so the script stops
    // silently. Otherwise it prefers the text from currentErrorDescription and falls back to a
    // generic text naming the member.
    auto *engine = static_cast<JScriptEngine *>(JS_GetContextPrivate(cx));
    if (engine && engine->interrupted())
        return false;
    std::u16string text = currentErrorDescription();
    if (text.empty())
        text = u"Object doesn't support this property or method: " + std::u16string(name);
    return throwError(cx, hr, text);
}

// Checked right after each invoke and before its HRESULT is looked at, so an interrupt during the
// host call outranks whatever the call returned.
bool interruptedAfterCall(JSContext *cx)
{
    auto *engine = static_cast<JScriptEngine *>(JS_GetContextPrivate(cx));
    return engine && engine->interrupted();
}

// Sizes out to the argument count and converts in script order. It stops at the first failed
// conversion, leaving that exception pending.
bool argsToVariants(JSContext *cx, const JS::CallArgs &args, std::vector<Variant> *out)
{
    out->resize(args.length());
    for (unsigned i = 0; i < args.length(); ++i) {
        if (!valueToVariant(cx, args[i], &(*out)[i]))
            return false;
    }
    return true;
}

// A member function of a wrapped object: slot 0 the wrapper, slot 1 the DISPID.
bool callMember(JSContext *cx, unsigned argc, JS::Value *vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JS::RootedObject callee(cx, &args.callee());
    JSObject *wrapper = &js::GetFunctionNativeReserved(callee, 0).toObject();
    const DISPID id = js::GetFunctionNativeReserved(callee, 1).toInt32();
    IDispatch *disp = unwrapDispatch(wrapper);
    std::vector<Variant> params;
    if (!argsToVariants(cx, args, &params))
        return false;
    Variant result;
    // Both flags are passed so the call works whether the object exposes the member as a method or
    // as a property that takes arguments.
    const HRESULT hr =
        invoke(disp, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, params, &result, nullptr);
    if (interruptedAfterCall(cx))
        return false;
    if (FAILED(hr))
        return failInvoke(cx, hr, u"");
    return variantToValue(cx, result, args.rval());
}

} // namespace

// The wrapper and the DISPID go into the function's two reserved slots, which the GC traces, so
// the wrapper stays alive as long as the function does. Each call makes a new function object.
JSObject *memberFunction(JSContext *cx, JS::HandleObject wrapper, DISPID id, const char *name)
{
    JSFunction *fn = js::NewFunctionWithReserved(cx, callMember, 0, 0, name);
    if (!fn)
        return nullptr;
    JSObject *obj = JS_GetFunctionObject(fn);
    js::SetFunctionNativeReserved(obj, 0, JS::ObjectValue(*wrapper));
    js::SetFunctionNativeReserved(obj, 1, JS::Int32Value(id));
    return obj;
}

namespace {

// Whether a member is a property read without arguments, from the object's
// type information; empty when the object has none.
std::optional<bool> isPlainProperty(IDispatch *disp, DISPID id)
{
    // Only the first type-info entry is consulted. Failing to get it counts as "unknown" rather
    // than "not a property".
    UINT count = 0;
    if (FAILED(disp->GetTypeInfoCount(&count)) || count == 0)
        return std::nullopt;
    ComPtr<ITypeInfo> info;
    if (FAILED(disp->GetTypeInfo(0, 0, info.put())) || !info)
        return std::nullopt;
    const InterfaceInfo *itf = info->GetInterfaceInfo();
    if (!itf)
        return std::nullopt;
    const MemberInfo *get = itf->findMember(id, DISPATCH_PROPERTYGET);
    // No property getter under this id means the member is treated as a method, and the caller
    // returns a function.
    if (!get || get->kind != InvokeKind::PropertyGet)
        return false;
    // A getter with required parameters is an indexed property, so it too is handed back as a
    // callable function.
    return get->requiredCount() == 0;
}

} // namespace

// found stays false only when the name does not resolve. The return is still true, which lets the
// caller fall back to other lookups.
bool dispatchGet(JSContext *cx, JS::HandleObject wrapper, std::u16string_view name,
                 JS::MutableHandleValue vp, bool *found)
{
    *found = false;
    IDispatch *disp = unwrapDispatch(wrapper);
    DISPID id = DISPID_UNKNOWN;
    if (!disp || FAILED(getDispId(disp, name, &id)))
        return true;
    *found = true;
    const std::optional<bool> plain = isPlainProperty(disp, id);
    // A getter is tried when the type information says plain, or when there is no type information
    // at all.
    if (plain.value_or(true)) {
        Variant result;
        const HRESULT hr = invoke(disp, id, DISPATCH_PROPERTYGET, {}, &result, nullptr);
        if (interruptedAfterCall(cx))
            return false;
        if (SUCCEEDED(hr))
            return variantToValue(cx, result, vp);
        // With type information, any failure is an error. Without it, these four HRESULTs suggest
        // the member needs arguments or is a method, so control falls through to returning a
        // function.
        if (plain.has_value() || (hr != DISP_E_MEMBERNOTFOUND && hr != DISP_E_BADPARAMCOUNT &&
                                  hr != DISP_E_PARAMNOTOPTIONAL && hr != DISP_E_TYPEMISMATCH))
            return failInvoke(cx, hr, name);
    }
    const std::string utf8(BStr(name).toUtf8());
    JSObject *fn = memberFunction(cx, wrapper, id, utf8.c_str());
    if (!fn)
        return false;
    vp.setObject(*fn);
    return true;
}

// Unlike a get, an unknown name is an error rather than a silent miss.
bool dispatchPut(JSContext *cx, JS::HandleObject wrapper, std::u16string_view name,
                 JS::HandleValue v)
{
    IDispatch *disp = unwrapDispatch(wrapper);
    DISPID id = DISPID_UNKNOWN;
    if (!disp || FAILED(getDispId(disp, name, &id)))
        return throwError(cx, DISP_E_UNKNOWNNAME,
                          u"Object doesn't support this property or method: " +
                              std::u16string(name));
    Variant value[1];
    if (!valueToVariant(cx, v, &value[0]))
        return false;
    HRESULT hr = invoke(disp, id, DISPATCH_PROPERTYPUT, value, nullptr, nullptr);
    // Object values are retried by reference when the object has no by-value put for the member.
    if (hr == DISP_E_MEMBERNOTFOUND && (value[0].vt == VT_DISPATCH || value[0].vt == VT_UNKNOWN))
        hr = invoke(disp, id, DISPATCH_PROPERTYPUTREF, value, nullptr, nullptr);
    if (interruptedAfterCall(cx))
        return false;
    // Succeeds quietly; otherwise the result is failInvoke's false with its exception pending.
    return SUCCEEDED(hr) || failInvoke(cx, hr, name);
}

// ---- values ----

bool variantToValue(JSContext *cx, const VARIANT &in, JS::MutableHandleValue out)
{
    Variant v;
    // VariantCopyInd resolves VT_BYREF, so by-reference variants, including those elementAt
    // builds, convert like plain ones.
    if (FAILED(VariantCopyInd(&v, &in)))
        return throwError(cx, DISP_E_TYPEMISMATCH, u"Type mismatch");
    // The array is copied because a VBArray owns its array and destroys it in its finalizer. The
    // original stays with the caller. On failure newVBArray destroys the copy.
    if (v.vt & VT_ARRAY) {
        SAFEARRAY *copy = nullptr;
        if (!v.parray || FAILED(SafeArrayCopy(v.parray, &copy)))
            return throwError(cx, DISP_E_TYPEMISMATCH, u"Type mismatch");
        JSObject *arr = newVBArray(cx, copy, true);
        if (!arr)
            return false;
        out.setObject(*arr);
        return true;
    }
    switch (v.vt) {
    case VT_EMPTY:
        out.setUndefined();
        return true;
    case VT_NULL:
        out.setNull();
        return true;
    case VT_ERROR:
        // An omitted optional argument reads as undefined. Any other error code becomes its signed
        // numeric value.
        if (v.scode == DISP_E_PARAMNOTFOUND) {
            out.setUndefined();
            return true;
        }
        out.setNumber(double(v.scode));
        return true;
    case VT_BOOL:
        out.setBoolean(v.boolVal != VARIANT_FALSE);
        return true;
    case VT_I1:
        out.setInt32(v.cVal);
        return true;
    case VT_UI1:
        out.setInt32(v.bVal);
        return true;
    case VT_I2:
        out.setInt32(v.iVal);
        return true;
    case VT_UI2:
        out.setInt32(v.uiVal);
        return true;
    case VT_I4:
        out.setInt32(v.lVal);
        return true;
    case VT_INT:
        out.setInt32(v.intVal);
        return true;
    // Unsigned 32-bit values may exceed the int32 range, so they become doubles.
    case VT_UI4:
        out.setNumber(double(v.ulVal));
        return true;
    case VT_UINT:
        out.setNumber(double(v.uintVal));
        return true;
    // 64-bit integers beyond 2^53 round to the nearest double.
    case VT_I8:
        out.setNumber(double(v.llVal));
        return true;
    case VT_UI8:
        out.setNumber(double(v.ullVal));
        return true;
    case VT_R4:
        out.setNumber(double(v.fltVal));
        return true;
    case VT_R8:
        out.setNumber(v.dblVal);
        return true;
    case VT_DATE:
        // The raw automation day count is passed through as a number, not as a script Date.
        out.setNumber(v.date);
        return true;
    case VT_CY:
        // Currency is fixed point with four decimals, so int64 12345 gives 1.2345.
        out.setNumber(double(v.cyVal.int64) / 10000.0);
        return true;
    case VT_BSTR: {
        // A null BSTR reads as the empty string, since SysStringLen of null is 0.
        JSString *s = newString(
            cx, std::u16string_view(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)));
        if (!s)
            return false;
        out.setString(s);
        return true;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        // A null interface pointer maps to null. A non-null IUnknown without IDispatch is a type
        // mismatch.
        if (!v.punkVal) {
            out.setNull();
            return true;
        }
        ComPtr<IDispatch> disp = queryInterface<IDispatch>(v.punkVal);
        if (!disp)
            return throwError(cx, DISP_E_TYPEMISMATCH, u"Type mismatch");
        JSObject *obj = wrapDispatch(cx, disp.get());
        if (!obj)
            return false;
        out.setObject(*obj);
        return true;
    }
    default:
        return throwError(cx, DISP_E_BADVARTYPE,
                          u"Variable uses an Automation type not supported in JScript");
    }
}

// out is cleared first, so undefined leaves it VT_EMPTY.
bool valueToVariant(JSContext *cx, JS::HandleValue v, Variant *out)
{
    out->clear();
    if (v.isUndefined())
        return true;
    if (v.isNull()) {
        out->vt = VT_NULL;
        return true;
    }
    if (v.isBoolean()) {
        *out = Variant(v.toBoolean());
        return true;
    }
    if (v.isInt32()) {
        *out = Variant(std::int32_t(v.toInt32()));
        return true;
    }
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Integral doubles within int32 become VT_I4, so 3.0 gives I4 3. Values such as
        // 2147483648.0, 0.5, NaN and -0 stay VT_R8, which keeps the sign of -0.
        if (std::trunc(d) == d && d >= -2147483648.0 && d <= 2147483647.0 &&
            !(d == 0 && std::signbit(d)))
            *out = Variant(std::int32_t(d));
        else
            *out = Variant(d);
        return true;
    }
    if (v.isString()) {
        *out = Variant(toU16(cx, v.toString()));
        return true;
    }
    if (v.isObject()) {
        JS::RootedObject obj(cx, &v.toObject());
        // The order matters. A wrapped IDispatch goes back as the original pointer rather than
        // being wrapped again. A VBArray is copied. Any other object is wrapped as an
        // ObjectDispatch.
        if (IDispatch *disp = unwrapDispatch(obj)) {
            *out = Variant(disp);
            return true;
        }
        if (SAFEARRAY *sa = vbArrayOf(obj)) {
            SAFEARRAY *copy = nullptr;
            VARTYPE vt = VT_VARIANT;
            SafeArrayGetVartype(sa, &vt);
            if (FAILED(SafeArrayCopy(sa, &copy)))
                return throwError(cx, E_OUTOFMEMORY, u"Out of memory");
            // The element type is folded into vt, so an array of 4-byte integers becomes VT_ARRAY
            // | VT_I4.
            out->vt = VARTYPE(VT_ARRAY | vt);
            out->parray = copy;
            return true;
        }
        auto *engine = static_cast<JScriptEngine *>(JS_GetContextPrivate(cx));
        IDispatch *disp = nullptr;
        if (!engine || FAILED(newObjectDispatch(engine, obj, &disp)))
            return throwError(cx, E_OUTOFMEMORY, u"Out of memory");
        out->vt = VT_DISPATCH;
        out->pdispVal = disp;
        return true;
    }
    return throwError(cx, DISP_E_TYPEMISMATCH, u"Type mismatch");
}

// ---- VBArray ----

namespace {

// VBArraySlot holds the object's own SAFEARRAY as a private value. It is undefined until
// newVBArray sets it.
constexpr unsigned VBArraySlot = 0;
// True for a safe array as an automation member handed it over, before the
// script made a VBArray of it: the language's typeof calls it "unknown".
constexpr unsigned HandedOverSlot = 1;

// Destroys the array the object owns. An unset slot means there is nothing to free.
void vbArrayFinalize(JS::GCContext *, JSObject *obj)
{
    const JS::Value &slot = JS::GetReservedSlot(obj, VBArraySlot);
    if (!slot.isUndefined())
        SafeArrayDestroy(static_cast<SAFEARRAY *>(slot.toPrivate()));
}

const JSClassOps vbArrayOps = {nullptr, nullptr,         nullptr, nullptr, nullptr,
                               nullptr, vbArrayFinalize, nullptr, nullptr, nullptr};
const JSClass vbArrayClass = {
    "VBArray", JSCLASS_HAS_RESERVED_SLOTS(2) | JSCLASS_FOREGROUND_FINALIZE, &vbArrayOps};

// Returns null with an error pending when `this` is not a VBArray, so callers just return false.
SAFEARRAY *thisArray(JSContext *cx, const JS::CallArgs &args)
{
    SAFEARRAY *sa = args.thisv().isObject() ? vbArrayOf(&args.thisv().toObject()) : nullptr;
    if (!sa)
        throwError(cx, JSERR_VBARRAY_EXPECTED, u"VBArray expected");
    return sa;
}

// Dimensions are 1-based and default to 1. A negative argument wraps to a huge UINT and fails the
// upper check just as 0 fails the lower one.
bool vbDimension(JSContext *cx, const JS::CallArgs &args, SAFEARRAY *sa, UINT *dim)
{
    *dim = 1;
    if (args.length() > 0 && !args[0].isUndefined()) {
        int32_t d = 0;
        if (!JS::ToInt32(cx, args[0], &d))
            return false;
        *dim = UINT(d);
    }
    if (*dim < 1 || *dim > SafeArrayGetDim(sa))
        return throwError(cx, DISP_E_BADINDEX, u"Subscript out of range");
    return true;
}

// Shared by lbound and ubound. It reports the bound of the chosen dimension as an int32.
bool vbBound(JSContext *cx, unsigned argc, JS::Value *vp, bool upper)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    SAFEARRAY *sa = thisArray(cx, args);
    UINT dim = 1;
    if (!sa || !vbDimension(cx, args, sa, &dim))
        return false;
    LONG bound = 0;
    if (upper)
        SafeArrayGetUBound(sa, dim, &bound);
    else
        SafeArrayGetLBound(sa, dim, &bound);
    args.rval().setInt32(bound);
    return true;
}

bool vbLbound(JSContext *cx, unsigned argc, JS::Value *vp)
{
    return vbBound(cx, argc, vp, false);
}
bool vbUbound(JSContext *cx, unsigned argc, JS::Value *vp)
{
    return vbBound(cx, argc, vp, true);
}

bool vbDimensions(JSContext *cx, unsigned argc, JS::Value *vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    SAFEARRAY *sa = thisArray(cx, args);
    if (!sa)
        return false;
    args.rval().setInt32(int32_t(SafeArrayGetDim(sa)));
    return true;
}

// One element as a VARIANT, whatever the array's element type.
bool elementAt(JSContext *cx, SAFEARRAY *sa, const LONG *indices, JS::MutableHandleValue out)
{
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(sa, &vt);
    void *ptr = nullptr;
    if (FAILED(SafeArrayPtrOfIndex(sa, indices, &ptr)))
        return throwError(cx, DISP_E_BADINDEX, u"Subscript out of range");
    VARIANT ref;
    VariantInit(&ref);
    if (vt == VT_VARIANT) {
        return variantToValue(cx, *static_cast<VARIANT *>(ptr), out);
    }
    ref.vt = VARTYPE(vt | VT_BYREF);
    ref.byref = ptr;
    return variantToValue(cx, ref, out);
}

bool vbGetItem(JSContext *cx, unsigned argc, JS::Value *vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    SAFEARRAY *sa = thisArray(cx, args);
    if (!sa)
        return false;
    const UINT dims = SafeArrayGetDim(sa);
    // getItem takes exactly one index per dimension. Fewer or more is out of range.
    if (args.length() != dims)
        return throwError(cx, DISP_E_BADINDEX, u"Subscript out of range");
    // The runtime takes the indices leftmost dimension first.
    std::vector<LONG> indices(dims);
    for (UINT i = 0; i < dims; ++i) {
        int32_t n = 0;
        // Indices are truncated to int32, so 1.9 addresses element 1.
        if (!JS::ToInt32(cx, args[i], &n))
            return false;
        indices[i] = n;
    }
    return elementAt(cx, sa, indices.data(), args.rval());
}

bool vbToArray(JSContext *cx, unsigned argc, JS::Value *vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    SAFEARRAY *sa = thisArray(cx, args);
    if (!sa)
        return false;
    const UINT dims = SafeArrayGetDim(sa);
    std::vector<LONG> lo(dims), hi(dims), idx(dims);
    size_t total = 1;
    for (UINT d = 0; d < dims; ++d) {
        SafeArrayGetLBound(sa, d + 1, &lo[d]);
        SafeArrayGetUBound(sa, d + 1, &hi[d]);
        // The total is the product of the extents. A dimension with hi < lo makes it 0, and it
        // stays 0. Bounds 0..1 by 0..2 give 6.
        total = hi[d] < lo[d] ? 0 : total * size_t(hi[d] - lo[d] + 1);
        idx[d] = lo[d];
    }
    JS::RootedObject arr(cx, JS::NewArrayObject(cx, total));
    if (!arr)
        return false;
    // Elements in storage order: the first dimension varies fastest.
    JS::RootedValue item(cx);
    for (size_t n = 0; n < total; ++n) {
        if (!elementAt(cx, sa, idx.data(), &item) || !JS_SetElement(cx, arr, uint32_t(n), item))
            return false;
        // Odometer step over the dimensions. For 2×3 the order is (0,0), (1,0), (0,1), (1,1),
        // (0,2), (1,2).
        for (UINT d = 0; d < dims; ++d) {
            if (++idx[d] <= hi[d])
                break;
            idx[d] = lo[d];
        }
    }
    args.rval().setObject(*arr);
    return true;
}

// `new VBArray(x)` accepts only another VBArray and copies its array, so the two objects free
// separate arrays.
bool vbConstruct(JSContext *cx, unsigned argc, JS::Value *vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    SAFEARRAY *source = nullptr;
    if (args.length() > 0 && args[0].isObject())
        source = vbArrayOf(&args[0].toObject());
    if (!source)
        return throwError(cx, JSERR_VBARRAY_EXPECTED, u"VBArray expected");
    SAFEARRAY *copy = nullptr;
    if (FAILED(SafeArrayCopy(source, &copy)))
        return throwError(cx, E_OUTOFMEMORY, u"Out of memory");
    JSObject *obj = newVBArray(cx, copy);
    if (!obj)
        return false;
    args.rval().setObject(*obj);
    return true;
}

// getItem declares length 1 though it reads one argument per dimension.
const JSFunctionSpec vbArrayMethods[] = {
    JS_FN("dimensions", vbDimensions, 0, 0), JS_FN("getItem", vbGetItem, 1, 0),
    JS_FN("lbound", vbLbound, 0, 0),         JS_FN("ubound", vbUbound, 0, 0),
    JS_FN("toArray", vbToArray, 0, 0),       JS_FS_END};

} // namespace

// Installs the constructor with length 1, its prototype and the methods on the global. newVBArray
// depends on this having run for the current global.
bool defineVBArray(JSContext *cx, JS::HandleObject global)
{
    return JS_InitClass(cx, global, nullptr, &vbArrayClass, vbConstruct, 1, nullptr, vbArrayMethods,
                        nullptr, nullptr) != nullptr;
}

// Takes ownership of copy. Every failure path destroys it; on success the object's slot owns it
// until finalization.
JSObject *newVBArray(JSContext *cx, SAFEARRAY *copy, bool handedOver)
{
    // Instances share the prototype of the global's VBArray constructor.
    JS::RootedObject global(cx, JS::CurrentGlobalOrNull(cx));
    JS::RootedValue ctor(cx), proto(cx);
    if (!global || !JS_GetProperty(cx, global, "VBArray", &ctor) || !ctor.isObject()) {
        SafeArrayDestroy(copy);
        return nullptr;
    }
    JS::RootedObject ctorObj(cx, &ctor.toObject());
    if (!JS_GetProperty(cx, ctorObj, "prototype", &proto) || !proto.isObject()) {
        SafeArrayDestroy(copy);
        return nullptr;
    }
    JS::RootedObject protoObj(cx, &proto.toObject());
    JS::RootedObject obj(cx, JS_NewObjectWithGivenProto(cx, &vbArrayClass, protoObj));
    if (!obj) {
        SafeArrayDestroy(copy);
        return nullptr;
    }
    JS::SetReservedSlot(obj, VBArraySlot, JS::PrivateValue(copy));
    JS::SetReservedSlot(obj, HandedOverSlot, JS::BooleanValue(handedOver));
    return obj;
}

bool isHandedOverArray(JSObject *obj)
{
    return obj && JS::GetClass(obj) == &vbArrayClass &&
           JS::GetReservedSlot(obj, HandedOverSlot).isTrue();
}

// Returns a pointer the VBArray still owns. It is valid only while that object lives, and callers
// copy it before keeping it.
SAFEARRAY *vbArrayOf(JSObject *obj)
{
    if (!obj || JS::GetClass(obj) != &vbArrayClass)
        return nullptr;
    const JS::Value &slot = JS::GetReservedSlot(obj, VBArraySlot);
    return slot.isUndefined() ? nullptr : static_cast<SAFEARRAY *>(slot.toPrivate());
}

// ---- a script object as IDispatch ----

class ObjectDispatch : public LateBoundDispatch<ObjectDispatch>
{
public:
    // The persistent root keeps the script object alive while COM holds this wrapper. The engine
    // reference keeps the context alive, and track lets the engine call drop.
    ObjectDispatch(JScriptEngine *engine, JS::HandleObject obj)
        : m_engine(engine),
          m_obj(std::make_unique<JS::PersistentRootedObject>(engine->context(), obj))
    {
        engine->AddRef();
        engine->track(this);
    }
    ~ObjectDispatch() override
    {
        // The root is removed before the engine reference goes, since that Release may be the last
        // one and take the context with it.
        drop();
        m_engine->untrack(this);
        m_engine->Release();
    }
    // The engine drops its realm: the object goes with it.
    void drop() { m_obj.reset(); }

    // Only the first name is resolved, through the prototype chain. Its id comes from the engine's
    // dispIdOf, and Invoke maps ids back with nameOfDispId.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override
    {
        if (!names || !ids)
            return E_INVALIDARG;
        if (!usable())
            return E_UNEXPECTED;
        JSContext *cx = m_engine->context();
        JSAutoRealm ar(cx, *m_obj);
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            if (i > 0) {
                hr = DISP_E_UNKNOWNNAME; // named arguments are not supported
                continue;
            }
            const std::u16string name(names[i] ? names[i] : u"");
            bool has = false;
            if (!JS_HasUCProperty(cx, *m_obj, name.data(), name.size(), &has)) {
                // A lookup that throws, such as from a proxy trap, counts as a missing name.
                JS_ClearPendingException(cx);
                has = false;
            }
            if (!has) {
                hr = DISP_E_UNKNOWNNAME;
                continue;
            }
            ids[i] = m_engine->dispIdOf(name);
        }
        return hr;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *excepInfo, UINT *) override
    {
        if (!usable())
            return E_UNEXPECTED;
        if (result)
            VariantInit(result);
        const std::u16string name = m_engine->nameOfDispId(id);
        // DISPID_VALUE has no name and stands for the object itself: a get returns the object and
        // a call calls it.
        if (name.empty() && id != DISPID_VALUE)
            return DISP_E_MEMBERNOTFOUND;
        JSContext *cx = m_engine->context();
        JSAutoRealm ar(cx, *m_obj);
        JS::RootedObject obj(cx, *m_obj);
        const UINT argc = params ? params->cArgs : 0;
        const UINT named = params ? params->cNamedArgs : 0;
        bool ok = m_engine->enterFromHost(
            [&]() -> bool {
                JS::RootedValue member(cx, JS::ObjectValue(*obj));
                if (id != DISPID_VALUE &&
                    !JS_GetUCProperty(cx, obj, name.data(), name.size(), &member))
                    return false;
                if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
                    // A put needs one named argument, the new value, which sits at rgvarg[0].
                    if (argc < 1 || named != 1)
                        return throwError(cx, DISP_E_PARAMNOTOPTIONAL, u"Argument not optional");
                    JS::RootedValue value(cx);
                    if (!variantToValue(cx, params->rgvarg[0], &value))
                        return false;
                    return JS_SetUCProperty(cx, obj, name.data(), name.size(), value);
                }
                JS::RootedValue rval(cx);
                if ((flags & DISPATCH_METHOD) && member.isObject() &&
                    JS::IsCallable(&member.toObject())) {
                    JS::RootedValueVector args(cx);
                    // The arguments come last first.
                    for (UINT i = argc; i-- > named;) {
                        JS::RootedValue a(cx);
                        if (!variantToValue(cx, params->rgvarg[i], &a) || !args.append(a))
                            return false;
                    }
                    // The member is called with the wrapped object as `this`.
                    if (!JS_CallFunctionValue(cx, obj, member, args, &rval))
                        return false;
                } else if (flags & DISPATCH_PROPERTYGET) {
                    // A get returns the member as it is, a function included, without calling it.
                    rval = member;
                } else {
                    return throwError(cx, DISP_E_MEMBERNOTFOUND,
                                      u"Object doesn't support this property or method");
                }
                if (!result)
                    return true;
                Variant out;
                if (!valueToVariant(cx, rval, &out))
                    return false;
                // The converted value is moved into the caller's VARIANT, which then owns it.
                out.detachTo(result);
                return true;
            },
            excepInfo);
        // Any false from the lambda, with its exception passed through enterFromHost and
        // excepInfo, becomes DISP_E_EXCEPTION.
        return ok ? S_OK : DISP_E_EXCEPTION;
    }

private:
    // After drop, or when called off the script thread, every entry point returns E_UNEXPECTED.
    bool usable() const { return m_obj && m_engine->onScriptThread(); }

    JScriptEngine *m_engine;
    std::unique_ptr<JS::PersistentRootedObject> m_obj;
};

HRESULT newObjectDispatch(JScriptEngine *engine, JS::HandleObject obj, IDispatch **out)
{
    *out = makeObject<ObjectDispatch>(engine, obj).detach();
    return S_OK;
}

void dropObjectDispatch(ObjectDispatch *d)
{
    // Lets the engine release the script object while COM clients still hold the wrapper.
    d->drop();
}

} // namespace orlix::jscript
