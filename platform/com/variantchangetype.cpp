// VariantChangeType: the automation coercions between the scalar types, texts
// and objects. Reals round to integers to the nearest value, a half to the even
// neighbour; a value outside the target's range is DISP_E_OVERFLOW; a pair of
// types without a coercion is DISP_E_TYPEMISMATCH. Texts are read and written
// with the invariant "." decimal separator whatever the process locale.

#include "platform/com/variant_p.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace orlix::com::detail;

namespace {

std::atomic<DateTextFunction> g_dateText{nullptr};

// A number on its way between two types.
struct Number
{
    enum Kind { Int, UInt, Real, Currency } kind = Int;
    std::int64_t i = 0; // Int, and Currency (scaled by 10000)
    std::uint64_t u = 0;
    double d = 0;
};

double roundHalfEven(double x)
{
    const double f = std::floor(x);
    const double diff = x - f;
    if (diff > 0.5)
        return f + 1;
    if (diff < 0.5)
        return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

// Integer quotient of v / 10000 rounded half to even.
std::int64_t currencyToInteger(std::int64_t v)
{
    std::int64_t q = v / 10000;
    const std::int64_t r = v % 10000;
    const std::int64_t ar = r < 0 ? -r : r;
    if (ar > 5000 || (ar == 5000 && (q % 2 != 0)))
        q += r < 0 ? -1 : 1;
    return q;
}

bool equalsIgnoringCase(std::u16string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = char16_t(c - 'A' + 'a');
        if (c != char16_t(b[i]))
            return false;
    }
    return true;
}

std::u16string_view trimmed(BSTR s)
{
    std::u16string_view v(s ? s : u"", SysStringLen(s));
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    return v;
}

HRESULT parseNumber(BSTR text, Number &n)
{
    const std::u16string_view v = trimmed(text);
    std::string ascii;
    for (char16_t c : v) {
        if (c > 0x7F)
            return DISP_E_TYPEMISMATCH;
        ascii.push_back(char(c));
    }
    if (ascii.empty())
        return DISP_E_TYPEMISMATCH;
    // "&H1F" and "&O17": hexadecimal and octal integer texts.
    if (ascii.size() > 2 && ascii[0] == '&' &&
        (ascii[1] == 'H' || ascii[1] == 'h' || ascii[1] == 'O' || ascii[1] == 'o')) {
        const int base = (ascii[1] == 'H' || ascii[1] == 'h') ? 16 : 8;
        std::uint64_t value = 0;
        const char *end = ascii.data() + ascii.size();
        const auto r = std::from_chars(ascii.data() + 2, end, value, base);
        if (r.ec == std::errc::result_out_of_range)
            return DISP_E_OVERFLOW;
        if (r.ec != std::errc() || r.ptr != end)
            return DISP_E_TYPEMISMATCH;
        n.kind = Number::UInt;
        n.u = value;
        return S_OK;
    }
    // Digits, one sign, a decimal point and an exponent; no "inf" or "nan".
    if (ascii.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return DISP_E_TYPEMISMATCH;
    const char *begin = ascii.data();
    const char *end = begin + ascii.size();
    if (*begin == '+') {
        ++begin;
        if (begin == end || *begin == '+' || *begin == '-')
            return DISP_E_TYPEMISMATCH;
    }
    if (ascii.find_first_of(".eE") == std::string::npos) {
        std::int64_t value = 0;
        const auto r = std::from_chars(begin, end, value);
        if (r.ec == std::errc() && r.ptr == end) {
            n.kind = Number::Int;
            n.i = value;
            return S_OK;
        }
        if (r.ec != std::errc::result_out_of_range || r.ptr != end)
            return DISP_E_TYPEMISMATCH;
    }
    double value = 0;
    const auto r = std::from_chars(begin, end, value, std::chars_format::general);
    if (r.ptr != end || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
        return DISP_E_TYPEMISMATCH;
    if (r.ec == std::errc::result_out_of_range || !std::isfinite(value))
        return DISP_E_OVERFLOW;
    n.kind = Number::Real;
    n.d = value;
    return S_OK;
}

HRESULT toNumber(const VARIANT &v, Number &n)
{
    switch (v.vt) {
    case VT_EMPTY:
        n.kind = Number::Int;
        n.i = 0;
        return S_OK;
    case VT_I1:
        n.i = v.cVal;
        break;
    case VT_I2:
        n.i = v.iVal;
        break;
    case VT_BOOL:
        n.i = v.boolVal;
        break;
    case VT_I4:
        n.i = v.lVal;
        break;
    case VT_INT:
        n.i = v.intVal;
        break;
    case VT_I8:
        n.i = v.llVal;
        break;
    case VT_UI1:
        n.kind = Number::UInt, n.u = v.bVal;
        return S_OK;
    case VT_UI2:
        n.kind = Number::UInt, n.u = v.uiVal;
        return S_OK;
    case VT_UI4:
        n.kind = Number::UInt, n.u = v.ulVal;
        return S_OK;
    case VT_UINT:
        n.kind = Number::UInt, n.u = v.uintVal;
        return S_OK;
    case VT_UI8:
        n.kind = Number::UInt, n.u = v.ullVal;
        return S_OK;
    case VT_R4:
        n.kind = Number::Real, n.d = v.fltVal;
        return S_OK;
    case VT_R8:
    case VT_DATE:
        n.kind = Number::Real, n.d = v.dblVal;
        return S_OK;
    case VT_CY:
        n.kind = Number::Currency, n.i = v.cyVal.int64;
        return S_OK;
    case VT_BSTR:
        return parseNumber(v.bstrVal, n);
    default:
        return DISP_E_TYPEMISMATCH;
    }
    n.kind = Number::Int;
    return S_OK;
}

// The number as an integer within [lo, hi] (given as int64/uint64 limits).
HRESULT toInteger(const Number &n, std::int64_t lo, std::uint64_t hi, bool &negative,
                  std::uint64_t &magnitude)
{
    switch (n.kind) {
    case Number::Int:
    case Number::Currency: {
        const std::int64_t i = n.kind == Number::Int ? n.i : currencyToInteger(n.i);
        if (i < lo || (i >= 0 && std::uint64_t(i) > hi))
            return DISP_E_OVERFLOW;
        negative = i < 0;
        magnitude = negative ? std::uint64_t(0) - std::uint64_t(i) : std::uint64_t(i);
        return S_OK;
    }
    case Number::UInt:
        if (n.u > hi)
            return DISP_E_OVERFLOW;
        negative = false;
        magnitude = n.u;
        return S_OK;
    case Number::Real: {
        if (!std::isfinite(n.d))
            return DISP_E_OVERFLOW;
        const double r = roundHalfEven(n.d);
        // Compare in double; 2^64 and 2^63 are exact there.
        if (r < double(lo) || r >= double(hi) + 1.0 || (hi == ~0ull && r >= 18446744073709551616.0))
            return DISP_E_OVERFLOW;
        negative = r < 0;
        if (negative)
            magnitude = std::uint64_t(0) - std::uint64_t(std::int64_t(r));
        else
            magnitude = std::uint64_t(r);
        if (!negative && magnitude > hi)
            return DISP_E_OVERFLOW;
        return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

template <class T> HRESULT storeInteger(const Number &n, T &out)
{
    bool negative = false;
    std::uint64_t magnitude = 0;
    const HRESULT hr = toInteger(n, std::int64_t(std::numeric_limits<T>::min()),
                                 std::uint64_t(std::numeric_limits<T>::max()), negative, magnitude);
    if (FAILED(hr))
        return hr;
    out = negative ? T(std::int64_t(std::uint64_t(0) - magnitude)) : T(magnitude);
    return S_OK;
}

double toDouble(const Number &n)
{
    switch (n.kind) {
    case Number::Int:
        return double(n.i);
    case Number::UInt:
        return double(n.u);
    case Number::Currency:
        return double(n.i) / 10000.0;
    case Number::Real:
        return n.d;
    }
    return 0;
}

bool isZero(const Number &n)
{
    switch (n.kind) {
    case Number::Int:
    case Number::Currency:
        return n.i == 0;
    case Number::UInt:
        return n.u == 0;
    case Number::Real:
        return n.d == 0;
    }
    return true;
}

HRESULT toCurrency(const Number &n, std::int64_t &out)
{
    switch (n.kind) {
    case Number::Currency:
        out = n.i;
        return S_OK;
    case Number::Int:
        if (__builtin_mul_overflow(n.i, std::int64_t(10000), &out))
            return DISP_E_OVERFLOW;
        return S_OK;
    case Number::UInt:
        if (n.u > std::uint64_t(std::numeric_limits<std::int64_t>::max() / 10000))
            return DISP_E_OVERFLOW;
        out = std::int64_t(n.u) * 10000;
        return S_OK;
    case Number::Real: {
        const double scaled = roundHalfEven(n.d * 10000.0);
        if (!std::isfinite(scaled) || scaled < -9223372036854775808.0 ||
            scaled >= 9223372036854775808.0)
            return DISP_E_OVERFLOW;
        out = std::int64_t(scaled);
        return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT numberToVariant(const VARIANT &src, VARTYPE vt, VARIANT &out)
{
    // Texts give Booleans by name as well as by number.
    if (vt == VT_BOOL && src.vt == VT_BSTR) {
        const std::u16string_view t = trimmed(src.bstrVal);
        if (equalsIgnoringCase(t, "true") || equalsIgnoringCase(t, "false")) {
            out.vt = VT_BOOL;
            out.boolVal = equalsIgnoringCase(t, "true") ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
    }
    Number n;
    HRESULT hr = toNumber(src, n);
    if (FAILED(hr))
        return hr;
    // A Boolean true (-1) becomes all bits set in an unsigned target.
    if (src.vt == VT_BOOL &&
        (vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UINT || vt == VT_UI8)) {
        n.kind = Number::UInt;
        n.u = src.boolVal ? ~0ull : 0;
        switch (vt) {
        case VT_UI1:
            n.u &= 0xFF;
            break;
        case VT_UI2:
            n.u &= 0xFFFF;
            break;
        case VT_UI4:
        case VT_UINT:
            n.u &= 0xFFFFFFFF;
            break;
        default:
            break;
        }
    }
    switch (vt) {
    case VT_I1:
        hr = storeInteger(n, out.cVal);
        break;
    case VT_UI1:
        hr = storeInteger(n, out.bVal);
        break;
    case VT_I2:
        hr = storeInteger(n, out.iVal);
        break;
    case VT_UI2:
        hr = storeInteger(n, out.uiVal);
        break;
    case VT_I4:
        hr = storeInteger(n, out.lVal);
        break;
    case VT_UI4:
        hr = storeInteger(n, out.ulVal);
        break;
    case VT_INT:
        hr = storeInteger(n, out.intVal);
        break;
    case VT_UINT:
        hr = storeInteger(n, out.uintVal);
        break;
    case VT_I8:
        hr = storeInteger(n, out.llVal);
        break;
    case VT_UI8:
        hr = storeInteger(n, out.ullVal);
        break;
    case VT_R4: {
        const double d = toDouble(n);
        if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max()))
            return DISP_E_OVERFLOW;
        out.fltVal = float(d);
        break;
    }
    case VT_R8:
        out.dblVal = toDouble(n);
        break;
    case VT_DATE: {
        // Dates run from 1 January 100 to 31 December 9999.
        const double d = toDouble(n);
        if (!(d >= -657434.0 && d < 2958466.0))
            return DISP_E_OVERFLOW;
        out.date = d;
        break;
    }
    case VT_CY:
        hr = toCurrency(n, out.cyVal.int64);
        break;
    case VT_BOOL:
        out.boolVal = isZero(n) ? VARIANT_FALSE : VARIANT_TRUE;
        break;
    default:
        return DISP_E_TYPEMISMATCH;
    }
    if (SUCCEEDED(hr))
        out.vt = vt;
    return hr;
}

std::string formatReal(double d, int digits)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, digits);
    std::string s(buf, r.ptr);
    for (char &c : s)
        if (c == 'e')
            c = 'E';
    return s;
}

std::string formatCurrency(std::int64_t v)
{
    const bool negative = v < 0;
    const std::uint64_t m = negative ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
    std::string s = std::to_string(m / 10000);
    std::uint64_t frac = m % 10000;
    if (frac) {
        std::string f = std::to_string(frac + 10000).substr(1);
        while (f.back() == '0')
            f.pop_back();
        s += "." + f;
    }
    return negative ? "-" + s : s;
}

HRESULT toText(const VARIANT &src, USHORT flags, VARIANT &out)
{
    std::string text;
    switch (src.vt) {
    case VT_EMPTY:
        break;
    case VT_BOOL:
        if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
            text = src.boolVal ? "True" : "False";
        else
            text = src.boolVal ? "-1" : "0";
        break;
    case VT_R4:
        text = formatReal(src.fltVal, 7);
        break;
    case VT_R8:
        text = formatReal(src.dblVal, 15);
        break;
    case VT_CY:
        text = formatCurrency(src.cyVal.int64);
        break;
    case VT_DATE: {
        const DateTextFunction f = g_dateText.load();
        BSTR s = f ? f(src.date) : nullptr;
        if (!s)
            return DISP_E_TYPEMISMATCH;
        out.vt = VT_BSTR;
        out.bstrVal = s;
        return S_OK;
    }
    default: {
        Number n;
        const HRESULT hr = toNumber(src, n);
        if (FAILED(hr))
            return hr;
        text = n.kind == Number::UInt ? std::to_string(n.u) : std::to_string(n.i);
    }
    }
    std::u16string wide(text.begin(), text.end());
    BSTR s = SysAllocStringLen(wide.data(), UINT(wide.size()));
    if (!s)
        return E_OUTOFMEMORY;
    out.vt = VT_BSTR;
    out.bstrVal = s;
    return S_OK;
}

HRESULT toInterface(const VARIANT &src, VARTYPE vt, VARIANT &out)
{
    if (src.vt != VT_UNKNOWN && src.vt != VT_DISPATCH)
        return DISP_E_TYPEMISMATCH;
    out.vt = vt;
    out.punkVal = nullptr;
    if (!src.punkVal)
        return S_OK;
    void *p = nullptr;
    const HRESULT hr =
        src.punkVal->QueryInterface(vt == VT_DISPATCH ? IDispatch::iid : IUnknown::iid, &p);
    if (FAILED(hr)) {
        out.vt = VT_EMPTY;
        return DISP_E_TYPEMISMATCH;
    }
    out.punkVal = static_cast<IUnknown *>(p);
    return S_OK;
}

// An object stands for the value of its default member (DISPID_VALUE).
HRESULT defaultValue(IDispatch *object, VARIANT &value)
{
    if (!object)
        return DISP_E_TYPEMISMATCH;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    const HRESULT hr = object->Invoke(DISPID_VALUE, GUID_NULL, LOCALE_USER_DEFAULT,
                                      DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
    if (FAILED(hr)) {
        VariantClear(&value);
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

HRESULT convert(const VARIANT &src, USHORT flags, VARTYPE vt, VARIANT &out, int depth)
{
    if (src.vt == vt)
        return VariantCopy(&out, &src);
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN)
        return toInterface(src, vt, out);
    if (src.vt == VT_DISPATCH && !(flags & VARIANT_NOVALUEPROP) && depth == 0) {
        VARIANT value;
        VariantInit(&value);
        HRESULT hr = defaultValue(src.pdispVal, value);
        if (SUCCEEDED(hr)) {
            VARIANT plain;
            hr = shallowDeref(value, plain);
            if (SUCCEEDED(hr))
                hr = convert(plain, flags, vt, out, depth + 1);
        }
        VariantClear(&value);
        return hr;
    }
    if ((vt & VT_ARRAY) || (src.vt & VT_ARRAY) || src.vt == VT_NULL || vt == VT_NULL ||
        vt == VT_EMPTY || vt == VT_ERROR || src.vt == VT_ERROR)
        return DISP_E_TYPEMISMATCH;
    if (vt == VT_BSTR)
        return toText(src, flags, out);
    return numberToVariant(src, vt, out);
}

} // namespace

HRESULT VariantChangeTypeEx(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, LCID lcid,
                            USHORT wFlags, VARTYPE vt)
{
    if (!pvargDest || !pvarSrc)
        return E_INVALIDARG;
    if ((vt & VT_BYREF) || !isValidVariantType(vt) || !isValidVariantType(pvarSrc->vt))
        return DISP_E_BADVARTYPE;
    VARIANT view;
    HRESULT hr = shallowDeref(*pvarSrc, view);
    if (FAILED(hr))
        return hr;
    // Converted into a temporary first: source and destination may be one VARIANT.
    VARIANT result;
    VariantInit(&result);
    hr = convert(view, wFlags, vt, result, 0);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    *pvargDest = result;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, USHORT wFlags,
                          VARTYPE vt)
{
    return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}

void SetDateTextFunction(DateTextFunction f)
{
    g_dateText.store(f);
}
