/*
 * Implements the language's values over VARIANTs: conversions to numbers, texts, dates and
 * currency, comparison, and the unary and binary operators with the language's rules for result
 * types. Most entry points first pass each operand through direct. An object's value comes from
 * defaultValue, which invokes its default member, and the result then goes back through the same
 * function. Arithmetic picks a rank from the operands (Byte, Integer, Long, Single, Double).
 * fromInteger and fromReal then give the narrowest type of that rank that holds the result, while
 * dates and currencies go through dateOrCurrencyOp. Process-wide atomics hold the fixed decimal
 * separator, the memory bound and the longest text that checkTextLength and parseNumber consult.
 */
#include "platform/vbscript/vbsvalue.h"

#include "platform/base/rounding.h"
#include "platform/com/excepinfo.h"
#include "platform/vbscript/vbscase.h"
#include "platform/vbscript/vbsdate.h"
#include "platform/vbscript/vbserror.h"
#include "platform/vbscript/vbslocale.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <unistd.h>

namespace orlix::vbscript {

namespace {

// A fixed decimal separator, 0 when the script locale's applies.
std::atomic<char16_t> g_separator{0};
// The bound of a text's or an array's bytes, 0 for the machine's memory.
std::atomic<std::size_t> g_memoryBound{0};
// The longest text in characters; 0 leaves maxTextLength's default in force.
std::atomic<std::size_t> g_longestText{0};

// Computed once. When sysconf reports nothing the bound is the largest size_t, so
// checkTextLength's memory test never trips.
std::size_t physicalMemory()
{
    static const std::size_t bytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
        return pages > 0 && size > 0 ? std::size_t(pages) * std::size_t(size)
                                     : std::numeric_limits<std::size_t>::max();
    }();
    return bytes;
}

// Numeric ranks for the result type of arithmetic.
enum Rank { RByte = 1, RInteger = 2, RLong = 3, RSingle = 4, RDouble = 5 };

// Parses a number text; false when it is none.
bool parseNumber(std::u16string_view s, double &out)
{
    // The text is copied so that the locale's separator can be rewritten to the "." that
    // VariantChangeType reads with locale 0: with "," as separator, "1,5" becomes "1.5" and parses
    // as 1.5.
    std::u16string t(s);
    const char16_t sep = decimalSeparator();
    if (sep != '.') {
        for (char16_t &c : t) {
            if (c == sep)
                c = '.';
            else if (c == '.')
                c = 0x1; // the invariant point is not a separator here
        }
    }
    Variant text{std::u16string_view(t)};
    Variant num;
    if (FAILED(VariantChangeType(&num, &text, 0, VT_R8)))
        return false;
    out = num.dblVal;
    return true;
}

// Empty, Boolean and signed bytes rank as Integer, and unsigned 16-bit and int values as Long.
// Every other type, Currency, Date and String included, ranks as Double.
int rankOf(const VARIANT &v)
{
    switch (v.vt) {
    case VT_EMPTY:
    case VT_BOOL:
    case VT_I2:
    case VT_I1:
        return RInteger;
    case VT_UI1:
        return RByte;
    case VT_I4:
    case VT_UI2:
    case VT_INT:
        return RLong;
    case VT_R4:
        return RSingle;
    default:
        return RDouble;
    }
}

// The rank of an operation's real result: a Single when the wider operand is
// one and the other is no Long (a Single with a Long gives a Double).
int singleOrDouble(const VARIANT &a, const VARIANT &b)
{
    const int ra = rankOf(a), rb = rankOf(b);
    // Single with Integer gives Single, Single with Long gives Double, and Single with Double
    // gives Double.
    return std::max(ra, rb) == RSingle && ra != RLong && rb != RLong ? RSingle : RDouble;
}

// The same, without a Single a Double at once: the arithmetic's common case.
[[gnu::always_inline]] inline int realRank(const VARIANT &a, const VARIANT &b)
{
    return a.vt != VT_R4 && b.vt != VT_R4 ? RDouble : singleOrDouble(a, b);
}

// Picks the narrowest type at or above rank that holds r: Byte 200 + Byte 100 at Byte rank gives
// 300, which fails the Byte test and becomes the Integer 300. Results beyond 32 bits become a
// Double instead of overflowing.
Variant fromInteger(std::int64_t r, int rank)
{
    if (rank <= RByte && r >= 0 && r <= 255)
        return Variant(std::uint8_t(r));
    if (rank <= RInteger && r >= -32768 && r <= 32767)
        return Variant(std::int16_t(r));
    if (r >= INT32_MIN && r <= INT32_MAX)
        return Variant(std::int32_t(r));
    return Variant(double(r));
}

// An infinite or NaN result raises Overflow; a Single rank gives a Single only when the magnitude
// fits a float, otherwise a Double.
Variant fromReal(double d, int rank)
{
    if (!std::isfinite(d))
        raise(vbeOverflow);
    if (rank == RSingle && std::fabs(d) <= std::numeric_limits<float>::max())
        return Variant(float(d));
    return Variant(d);
}

// Two texts as one, "Out of string space" beyond the longest text.
Variant joinTexts(std::u16string_view a, std::u16string_view b)
{
    // The length is checked before allocating; the string is allocated uninitialised, and both
    // halves are then copied into it.
    checkTextLength(a.size() + b.size());
    BSTR s = SysAllocStringLen(nullptr, UINT(a.size() + b.size()));
    if (!s)
        raise(vbeOutOfMemory);
    std::copy(a.begin(), a.end(), s);
    std::copy(b.begin(), b.end(), s + a.size());
    Variant r;
    r.vt = VT_BSTR;
    r.bstrVal = s;
    return r;
}

bool isString(const VARIANT &v)
{
    return v.vt == VT_BSTR;
}

// A text whose storage holds an odd number of bytes, as byte functions can make.
bool isOddByteString(const VARIANT &v)
{
    return isString(v) && v.bstrVal && SysStringByteLen(v.bstrVal) % 2 != 0;
}

// The join of texts one of which holds an odd number of bytes (from ChrB,
// LeftB, MidB, ...): the strings are joined byte for byte, so that no byte is
// lost, the way the language joins its strings.
Variant joinBytes(const VARIANT &a, const VARIANT &b)
{
    // converted keeps the bytes of a non-text operand alive while bytes[k] views them; a Null
    // operand contributes no bytes.
    std::string converted[2];
    std::string_view bytes[2];
    for (int k = 0; k < 2; ++k) {
        const VARIANT &v = k ? b : a;
        if (v.vt == VT_BSTR)
            bytes[k] = {reinterpret_cast<const char *>(v.bstrVal), SysStringByteLen(v.bstrVal)};
        else if (v.vt != VT_NULL)
            bytes[k] = converted[k] = bytesOf(v);
    }
    // The limit counts characters, so the byte total is halved and rounded down.
    checkTextLength((bytes[0].size() + bytes[1].size()) / 2);
    BSTR s = SysAllocStringByteLen(nullptr, UINT(bytes[0].size() + bytes[1].size()));
    if (!s)
        raise(vbeOutOfMemory);
    char *out = reinterpret_cast<char *>(s);
    // The inner copy writes a's bytes and returns the end of them, where b's bytes follow.
    std::copy(bytes[1].begin(), bytes[1].end(), std::copy(bytes[0].begin(), bytes[0].end(), out));
    Variant r;
    r.vt = VT_BSTR;
    r.bstrVal = s;
    return r;
}

bool isIntegral(const VARIANT &v)
{
    switch (v.vt) {
    case VT_EMPTY: case VT_BOOL: case VT_I2: case VT_I1: case VT_UI1: case VT_I4: case VT_UI2:
    case VT_INT:
        return true;
    default:
        return false;
    }
}

// True is -1, as in the language; Empty and every non-integral type give 0.
std::int64_t integralOf(const VARIANT &v)
{
    switch (v.vt) {
    case VT_BOOL: return v.boolVal ? -1 : 0;
    case VT_I2: return v.iVal;
    case VT_I1: return v.cVal;
    case VT_UI1: return v.bVal;
    case VT_I4: return v.lVal;
    case VT_UI2: return v.uiVal;
    case VT_INT: return v.intVal;
    default: return 0;
    }
}

// Operand of a logical operator: an integer with its rank.
std::int64_t logicalOperand(const VARIANT &v, int &rank)
{
    // Integral operands keep their value and raise rank to their own. Any other operand is rounded
    // by toLong (2.5 gives 2) and forces Long.
    if (isIntegral(v)) {
        rank = std::max(rank, rankOf(v));
        return integralOf(v);
    }
    rank = RLong;
    return toLong(v);
}

// A date that arithmetic made: a Double when it left the date range.
Variant dateResult(double d)
{
    // A result inside the date range stays a Date, a finite one outside it becomes a Double, and
    // infinity or NaN raises Overflow.
    if (dateInRange(d))
        return makeDate(d);
    if (!std::isfinite(d))
        raise(vbeOverflow);
    return Variant(d);
}

// +, - and * with a date or a currency operand. A date added to anything
// is a date, and so is a date less a number; two dates subtracted give the
// days between them; a product with a date is a Double. Currency ranks above
// Double in + and -, below it in *; exact wherever both sides are whole.
Variant dateOrCurrencyOp(Op op, const VARIANT &a, const VARIANT &b)
{
    const bool dates = a.vt == VT_DATE || b.vt == VT_DATE;
    if (dates && op != Op::Mul) {
        const double x = toDouble(a), y = toDouble(b);
        if (op == Op::Add)
            return dateResult(x + y);
        // Date less Date is the Double number of days between them, not a Date.
        if (a.vt == VT_DATE && b.vt == VT_DATE)
            return Variant(x - y);
        return dateResult(x - y);
    }
    const bool exact = (a.vt == VT_CY || isIntegral(a)) && (b.vt == VT_CY || isIntegral(b));
    if (op == Op::Mul) {
        // A date, Double or String factor makes the product a Double.
        const bool real = dates || a.vt == VT_R8 || b.vt == VT_R8 || a.vt == VT_BSTR || b.vt == VT_BSTR;
        if (real)
            return fromReal(toDouble(a) * toDouble(b), RDouble);
        if (exact) {
            // One factor is whole: its currency form carries 10^4 too many.
            const bool aWhole = a.vt != VT_CY;
            const std::int64_t x = aWhole ? integralOf(a) : a.cyVal.int64;
            const std::int64_t y = aWhole ? b.cyVal.int64 : (b.vt == VT_CY ? b.cyVal.int64 : integralOf(b));
            __int128 r = __int128(x) * y;
            if (a.vt == VT_CY && b.vt == VT_CY) {
                // ten-thousandths squared: back to ten-thousandths, halves to even
                __int128 q = r / 10000, rem = r % 10000;
                if (rem < 0)
                    rem = -rem;
                if (rem > 5000 || (rem == 5000 && (q & 1)))
                    q += r < 0 ? -1 : 1;
                r = q;
            }
            // The 128-bit product is checked against the 64-bit range of ten-thousandths.
            if (r > std::numeric_limits<std::int64_t>::max() || r < std::numeric_limits<std::int64_t>::min())
                raise(vbeOverflow);
            return makeCurrency(std::int64_t(r));
        }
        // Other mixes, such as a Single with a Currency, go through double and toCurrency's
        // rounding.
        Variant cy = makeCurrency(toCurrency(Variant(toDouble(a) * toDouble(b))));
        return cy;
    }
    if (exact) {
        // Both sides are turned into ten-thousandths exactly, and the sum or difference is checked
        // for 64-bit overflow.
        const std::int64_t x = toCurrency(a), y = toCurrency(b);
        std::int64_t r;
        if (op == Op::Add ? __builtin_add_overflow(x, y, &r) : __builtin_sub_overflow(x, y, &r))
            raise(vbeOverflow);
        return makeCurrency(r);
    }
    const double x = toDouble(a), y = toDouble(b);
    return makeCurrency(toCurrency(Variant(op == Op::Add ? x + y : x - y)));
}

// A null BSTR reads as an empty view.
std::u16string_view textOf(const VARIANT &v)
{
    return {v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)};
}

} // namespace

void setMemoryBound(std::size_t bytes)
{
    g_memoryBound.store(bytes);
}

std::size_t memoryBound()
{
    const std::size_t bound = g_memoryBound.load(std::memory_order_relaxed);
    // A bound of 0 means the machine's physical memory.
    return bound ? bound : physicalMemory();
}

void setLongestText(std::size_t chars)
{
    g_longestText.store(chars);
}

std::size_t maxTextLength()
{
    // 0xFFFFFFF0 bytes: the longest length a string's 32-bit field keeps.
    const std::size_t longest = g_longestText.load(std::memory_order_relaxed);
    return longest ? longest : 0x7FFFFFF8;
}

void checkTextLength(std::size_t chars)
{
    // The string-space error takes precedence. Characters are then weighed at two bytes each, so a
    // bound of 1 MiB allows 524288 characters.
    if (chars > maxTextLength())
        raise(vbeOutOfStringSpace);
    if (chars > memoryBound() / 2)
        raise(vbeOutOfMemory);
}

void setDecimalSeparator(char16_t sep)
{
    g_separator.store(sep);
}

char16_t decimalSeparator()
{
    const char16_t fixed = g_separator.load(std::memory_order_relaxed);
    // A fixed separator, when set, wins over the script locale's.
    return fixed ? fixed : scriptLocale().decimal;
}

Variant makeDate(double date)
{
    Variant v;
    v.vt = VT_DATE;
    v.date = date;
    return v;
}

Variant makeCurrency(std::int64_t tenThousandths)
{
    Variant v;
    v.vt = VT_CY;
    v.cyVal.int64 = tenThousandths;
    return v;
}

// Texts are parsed with the script locale and objects go through their default value. A number
// outside the date range raises Invalid procedure call here, whereas convert raises Overflow for
// it.
double toDate(const VARIANT &vin)
{
    const VARIANT &v = direct(vin);
    if (v.vt == VT_DATE)
        return v.date;
    double d = 0;
    if (v.vt == VT_BSTR) {
        if (!parseDateText(textOf(v), scriptLocale(), d))
            raise(vbeTypeMismatch);
        return d;
    }
    if (v.vt == VT_NULL)
        raise(vbeInvalidNull);
    // Objects other than IDispatch, such as a bare IUnknown, cannot become dates.
    if (isObject(v) && v.vt != VT_DISPATCH)
        raise(vbeTypeMismatch);
    if (v.vt == VT_DISPATCH)
        return toDate(defaultValue(v));
    d = toDouble(v);
    if (!dateInRange(d))
        raise(vbeInvalidCall);
    return d;
}

// A by-reference value is copied from what it points to, so the result never refers back to the
// caller's storage.
Variant plainValue(const VARIANT &v)
{
    const VARIANT &d = direct(v);
    if (d.vt & VT_BYREF) {
        Variant r;
        if (FAILED(VariantCopyInd(&r, &d)))
            raise(vbeTypeMismatch);
        return r;
    }
    return Variant(d);
}

bool isNull(const VARIANT &v)
{
    return direct(v).vt == VT_NULL;
}

bool isObject(const VARIANT &v)
{
    const VARTYPE t = direct(v).vt;
    return t == VT_DISPATCH || t == VT_UNKNOWN;
}

bool isArray(const VARIANT &v)
{
    return (direct(v).vt & VT_ARRAY) != 0;
}

bool isNumericType(VARTYPE vt)
{
    switch (vt) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_UI1: case VT_I1:
    case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT: case VT_DECIMAL:
        return true;
    default:
        return false;
    }
}

// A non-object comes back as a plain value, and a null object raises Object not set. The default
// member is invoked with no arguments as a property get or a method. Any failure raises Object
// doesn't support this property or method, and a default value that is itself an object raises
// Type mismatch.
Variant defaultValue(const VARIANT &vin)
{
    const VARIANT &v = direct(vin);
    if (v.vt != VT_DISPATCH)
        return plainValue(v);
    if (!v.pdispVal)
        raise(vbeObjectNotSet);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    Variant result;
    EXCEPINFO ei{};
    const HRESULT hr = v.pdispVal->Invoke(DISPID_VALUE, GUID{}, 0,
                                          DISPATCH_PROPERTYGET | DISPATCH_METHOD, &none, &result,
                                          &ei, nullptr);
    // The object's own error description is discarded; only the generic error is raised.
    com::clearExcepInfo(ei);
    if (FAILED(hr))
        raise(vbeNoMember);
    if (result.vt == VT_DISPATCH)
        raise(vbeTypeMismatch);
    return result;
}

// Texts are parsed with the decimal separator in effect, objects use their default value, and
// by-reference values are unwrapped. Arrays raise Type mismatch, and any other type goes to
// VariantChangeType.
double toDouble(const VARIANT &vin)
{
    const VARIANT &v = direct(vin);
    switch (v.vt) {
    case VT_EMPTY: return 0;
    case VT_R8: return v.dblVal;
    case VT_I4: return v.lVal;
    case VT_I2: return v.iVal;
    case VT_BOOL: return v.boolVal ? -1 : 0;
    case VT_UI1: return v.bVal;
    case VT_R4: return v.fltVal;
    case VT_DATE: return v.date;
    case VT_CY: return double(v.cyVal.int64) / 10000.0;
    case VT_NULL: raise(vbeInvalidNull);
    case VT_BSTR: {
        double d = 0;
        if (!parseNumber(textOf(v), d))
            raise(vbeTypeMismatch);
        return d;
    }
    case VT_DISPATCH:
        return toDouble(defaultValue(v));
    default: {
        if (v.vt & (VT_ARRAY | VT_BYREF)) {
            if (v.vt & VT_ARRAY)
                raise(vbeTypeMismatch);
            return toDouble(plainValue(v));
        }
        Variant r;
        if (FAILED(VariantChangeType(&r, &v, 0, VT_R8)))
            raise(vbeTypeMismatch);
        return r.dblVal;
    }
    }
}

long toLong(const VARIANT &vin)
{
    const VARIANT &v = direct(vin);
    if (isIntegral(v))
        return long(integralOf(v));
    const double d = roundHalfEven(toDouble(v), 0);
    if (!(d >= -2147483648.0 && d <= 2147483647.0))
        raise(vbeOverflow);
    return long(d);
}

short toInteger(const VARIANT &v)
{
    const long l = toLong(v);
    if (l < -32768 || l > 32767)
        raise(vbeOverflow);
    return short(l);
}

bool toBool(const VARIANT &vin)
{
    const VARIANT &v = direct(vin);
    switch (v.vt) {
    case VT_BOOL: return v.boolVal != 0;
    case VT_NULL: raise(vbeInvalidNull);
    case VT_BSTR: {
        // The folded text is matched against "true" and "false"; any other text must parse as a
        // number.
        const std::u16string f = foldName(textOf(v));
        if (f == u"true")
            return true;
        if (f == u"false")
            return false;
        return toDouble(v) != 0;
    }
    default:
        return toDouble(v) != 0;
    }
}

// In a condition a Null counts as False instead of raising Invalid use of Null.
bool isTrue(const VARIANT &vin)
{
    const VARIANT &v = direct(vin);
    if (v.vt == VT_BOOL)
        return v.boolVal != 0;
    if (v.vt == VT_NULL)
        return false;
    return toBool(v);
}

// A text gives its raw storage, odd byte counts included. Any other value is converted to text and
// written two bytes per character, low byte first.
std::string bytesOf(const VARIANT &v)
{
    if (v.vt == VT_BSTR)
        return std::string(reinterpret_cast<const char *>(v.bstrVal), SysStringByteLen(v.bstrVal));
    const std::u16string t = toText(v);
    std::string b;
    for (char16_t c : t) {
        b.push_back(char(c & 0xFF));
        b.push_back(char(c >> 8));
    }
    return b;
}

Variant fromBytes(std::string_view b)
{
    Variant r;
    BSTR s = SysAllocStringByteLen(b.data(), UINT(b.size()));
    if (!s)
        raise(vbeOutOfMemory);
    r.vt = VT_BSTR;
    r.bstrVal = s;
    return r;
}

// Integers are written with to_string. Other numbers go through VariantChangeType with
// VARIANT_ALPHABOOL, and for Double, Single and Currency each "." is then replaced by the
// separator in effect.
std::u16string toText(const VARIANT &vin)
{
    const VARIANT &v = direct(vin);
    switch (v.vt) {
    case VT_BSTR: return std::u16string(textOf(v));
    case VT_EMPTY: return {};
    case VT_NULL: raise(vbeInvalidNull);
    case VT_BOOL: return v.boolVal ? u"True" : u"False";
    case VT_I2: case VT_I4: case VT_UI1: {
        const std::string s = std::to_string(integralOf(v));
        return std::u16string(s.begin(), s.end());
    }
    case VT_DISPATCH:
        return toText(defaultValue(v));
    case VT_DATE:
        return dateText(v.date, scriptLocale());
    default: {
        if (v.vt & VT_ARRAY)
            raise(vbeTypeMismatch);
        Variant r;
        if (FAILED(VariantChangeType(&r, &v, VARIANT_ALPHABOOL, VT_BSTR)))
            raise(vbeTypeMismatch);
        std::u16string s(textOf(r));
        const char16_t sep = decimalSeparator();
        if (sep != '.' && (v.vt == VT_R8 || v.vt == VT_R4 || v.vt == VT_CY))
            for (char16_t &c : s)
                if (c == '.')
                    c = sep;
        return s;
    }
    }
}

Variant convert(const VARIANT &vin, VARTYPE vt)
{
    const VARIANT &v = direct(vin);
    if (v.vt == VT_NULL)
        raise(vbeInvalidNull);
    switch (vt) {
    case VT_BSTR: // a text as it is: a byte string keeps its bytes
        // A text is returned unconverted, so an odd byte string keeps its bytes.
        return isString(v) ? Variant(v) : Variant(toText(v));
    case VT_BOOL: return Variant(toBool(v));
    case VT_I2: return Variant(std::int16_t(toInteger(v)));
    case VT_I4: return Variant(std::int32_t(toLong(v)));
    case VT_UI1: {
        const long l = toLong(v);
        if (l < 0 || l > 255)
            raise(vbeOverflow);
        return Variant(std::uint8_t(l));
    }
    case VT_R4: {
        const double d = toDouble(v);
        if (std::fabs(d) > std::numeric_limits<float>::max())
            raise(vbeOverflow);
        return Variant(float(d));
    }
    case VT_DATE: {
        // Texts and dates take toDate's checks; a number outside the date range raises Overflow.
        if (v.vt == VT_BSTR || v.vt == VT_DATE)
            return makeDate(toDate(v));
        const double d = toDouble(v);
        if (!dateInRange(d))
            raise(vbeOverflow);
        return makeDate(d);
    }
    case VT_CY:
        return makeCurrency(toCurrency(v));
    default:
        return Variant(toDouble(v));
    }
}

std::int64_t toCurrency(const VARIANT &vin)
{
    const VARIANT &v = direct(vin);
    if (v.vt == VT_CY)
        return v.cyVal.int64;
    if (isIntegral(v)) {
        return integralOf(v) * 10000;
    }
    // Ten-thousandths, halves to even, within the type's range; the whole
    // part is scaled as an integer so that large amounts keep their digits.
    const double d = toDouble(v);
    const double whole = std::trunc(d);
    // The whole part must stay below 922337203685478, near the 64-bit limit divided by 10^4; the
    // multiply and the add are still checked. For -3.25: whole -3, fraction -2500, result -30000 -
    // 2500 = -32500.
    if (!(std::fabs(whole) < 922337203685478.0))
        raise(vbeOverflow);
    const std::int64_t fraction = std::int64_t(roundHalfEven((d - whole) * 10000.0, 0));
    std::int64_t r;
    if (__builtin_mul_overflow(std::int64_t(whole), std::int64_t(10000), &r) ||
        __builtin_add_overflow(r, fraction, &r))
        raise(vbeOverflow);
    return r;
}

// With digits 0 the result comes from nearestEven. Otherwise printf's rounding of the exact binary
// value means roundHalfEven(2.675, 2) gives 2.67, since that double lies just below 2.675.
double roundHalfEven(double x, int digits)
{
    if (!std::isfinite(x))
        return x;
    if (digits == 0)
        return orlix::nearestEven(x);
    // The decimal text of the exact binary value, rounded to the digits with
    // ties to even, read back: the nearest double to the rounded decimal.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", digits, x);
    return std::strtod(buf, nullptr);
}

// None copies the value, Null gives Null, and objects use their default value. Not on a Boolean is
// logical and on a Byte stays a Byte. Negating a Byte yields an Integer, and fromInteger widens as
// needed: -(-32768) as an Integer gives the Long 32768.
[[gnu::hot]] Variant unaryOp(Op op, const VARIANT &ain)
{
    const VARIANT &a = direct(ain);
    if (op == Op::None)
        return plainValue(a);
    if (a.vt == VT_NULL)
        return nullValue();
    if (a.vt == VT_DISPATCH)
        return unaryOp(op, defaultValue(a));
    if (op == Op::Not) {
        if (a.vt == VT_BOOL)
            return Variant(a.boolVal == 0);
        int rank = RInteger;
        const std::int64_t n = logicalOperand(a, rank);
        if (a.vt == VT_UI1)
            return Variant(std::uint8_t(~a.bVal));
        // On Integer rank, Not 0 gives -1 and Not 5 gives -6, narrowed by fromInteger to the
        // operand's rank or wider.
        return fromInteger(~n, rank);
    }
    // Negation
    if (isIntegral(a))
        return fromInteger(-integralOf(a), a.vt == VT_UI1 ? RInteger : rankOf(a));
    if (a.vt == VT_R4)
        return Variant(-a.fltVal);
    if (a.vt == VT_DATE)
        return dateResult(-a.date);
    if (a.vt == VT_CY) {
        if (a.cyVal.int64 == std::numeric_limits<std::int64_t>::min())
            raise(vbeOverflow);
        return makeCurrency(-a.cyVal.int64);
    }
    return Variant(-toDouble(a));
}

// Returns -1, 0 or 1, or 2 when either side is Null. Objects are compared by their default values.
// Two texts compare as text or by code units, a number is less than any text, and Empty against a
// text compares as "".
[[gnu::hot]] int compareValues(const VARIANT &ain, const VARIANT &bin, bool textCompare)
{
    const VARIANT &a = direct(ain);
    const VARIANT &b = direct(bin);
    if (a.vt == VT_NULL || b.vt == VT_NULL)
        return 2;
    if (a.vt == VT_DISPATCH || b.vt == VT_DISPATCH)
        return compareValues(defaultValue(a), defaultValue(b), textCompare);
    const bool sa = isString(a), sb = isString(b);
    if (sa && sb) {
        if (textCompare)
            return vbscript::compareText(textOf(a), textOf(b));
        // Code-unit order, so "B" sorts before "a".
        const int c = textOf(a).compare(textOf(b));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (sa || sb) {
        // Empty against a text compares as ""; a number is less than any text.
        const VARIANT &other = sa ? b : a;
        if (other.vt == VT_EMPTY) {
            const std::u16string_view t = textOf(sa ? a : b);
            const int c = t.empty() ? 0 : 1;
            return sa ? c : -c;
        }
        return sa ? 1 : -1;
    }
    if (isIntegral(a) && isIntegral(b)) {
        const std::int64_t x = integralOf(a), y = integralOf(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const double x = toDouble(a), y = toDouble(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

[[gnu::hot]] Variant binaryOp(Op op, const VARIANT &ain, const VARIANT &bin)
{
    const VARIANT &a = direct(ain);
    const VARIANT &b = direct(bin);
    switch (op) {
    case Op::Concat: {
        if (a.vt == VT_NULL && b.vt == VT_NULL)
            return nullValue();
        // One odd byte string among the operands makes the whole join byte-wise.
        if (isOddByteString(a) || isOddByteString(b))
            return joinBytes(a, b);
        // Texts are joined from views of the operands, checked for length first.
        std::u16string ta, tb;
        // A Null operand contributes nothing, so "a" & Null gives "a"; ta and tb keep converted
        // texts alive while the views refer to them.
        const std::u16string_view va = a.vt == VT_NULL ? std::u16string_view()
                                       : isString(a)   ? textOf(a)
                                                       : std::u16string_view(ta = toText(a));
        const std::u16string_view vb = b.vt == VT_NULL ? std::u16string_view()
                                       : isString(b)   ? textOf(b)
                                                       : std::u16string_view(tb = toText(b));
        return joinTexts(va, vb);
    }
    case Op::Is: {
        if (!isObject(a) || !isObject(b))
            raise(vbeObjectRequired);
        // Identity is decided by the IUnknown pointers that QueryInterface returns, so two
        // interfaces of one object are the same, and two Nothings (both null) are too.
        IUnknown *x = nullptr, *y = nullptr;
        if (a.punkVal)
            a.punkVal->QueryInterface(IUnknown::iid, reinterpret_cast<void **>(&x));
        if (b.punkVal)
            b.punkVal->QueryInterface(IUnknown::iid, reinterpret_cast<void **>(&y));
        const bool same = x == y;
        if (x)
            x->Release();
        if (y)
            y->Release();
        return Variant(same);
    }
    case Op::Eq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge: {
        const int c = compareValues(a, b);
        if (c == 2)
            return nullValue();
        switch (op) {
        case Op::Eq: return Variant(c == 0);
        case Op::Ne: return Variant(c != 0);
        case Op::Lt: return Variant(c < 0);
        case Op::Gt: return Variant(c > 0);
        case Op::Le: return Variant(c <= 0);
        default: return Variant(c >= 0);
        }
    }
    case Op::And: case Op::Or: case Op::Xor: case Op::Eqv: case Op::Imp: {
        const bool na = a.vt == VT_NULL, nb = b.vt == VT_NULL;
        if (na || nb) {
            // Null with a deciding operand: False And Null, True Or Null.
            const VARIANT &other = na ? b : a;
            // The cases that decide despite Null: False And Null is False, True Or Null is True,
            // Null Imp True is True, False Imp Null is True; any other gives Null.
            if (!(na && nb) && other.vt != VT_NULL) {
                if (op == Op::And && !toBool(other))
                    return Variant(false);
                if (op == Op::Or && toBool(other))
                    return Variant(true);
                if (op == Op::Imp && na && toBool(other))
                    return Variant(true);
                if (op == Op::Imp && nb && !toBool(other))
                    return Variant(true);
            }
            return nullValue();
        }
        if (a.vt == VT_BOOL && b.vt == VT_BOOL) {
            const bool x = a.boolVal, y = b.boolVal;
            switch (op) {
            case Op::And: return Variant(x && y);
            case Op::Or: return Variant(x || y);
            case Op::Xor: return Variant(x != y);
            case Op::Eqv: return Variant(x == y);
            default: return Variant(!x || y);
            }
        }
        // The rank starts at Integer and is Byte only when both operands are Bytes; a non-integral
        // operand lifts it to Long. The result is cut to the rank's width.
        int rank = RInteger;
        if (a.vt == VT_UI1 && b.vt == VT_UI1)
            rank = RByte;
        const std::int64_t x = logicalOperand(a, rank), y = logicalOperand(b, rank);
        std::int64_t r;
        switch (op) {
        case Op::And: r = x & y; break;
        case Op::Or: r = x | y; break;
        case Op::Xor: r = x ^ y; break;
        case Op::Eqv: r = ~(x ^ y); break;
        default: r = ~x | y; break;
        }
        if (rank == RByte)
            return Variant(std::uint8_t(r));
        if (rank <= RInteger)
            return Variant(std::int16_t(r));
        return Variant(std::int32_t(r));
    }
    default:
        break;
    }

    // Arithmetic
    if (a.vt == VT_NULL || b.vt == VT_NULL)
        return nullValue();
    if (a.vt == VT_DISPATCH || b.vt == VT_DISPATCH)
        return binaryOp(op, defaultValue(a), defaultValue(b));
    // + with two texts, or a text and Empty, concatenates; "1" + 2 falls through to numeric
    // addition.
    if (op == Op::Add && (isString(a) || a.vt == VT_EMPTY) && (isString(b) || b.vt == VT_EMPTY) &&
        (isString(a) || isString(b))) {
        if (isOddByteString(a) || isOddByteString(b))
            return joinBytes(a, b);
        const std::u16string_view va = isString(a) ? textOf(a) : std::u16string_view();
        const std::u16string_view vb = isString(b) ? textOf(b) : std::u16string_view();
        return joinTexts(va, vb);
    }
    if ((a.vt & VT_ARRAY) || (b.vt & VT_ARRAY))
        raise(vbeTypeMismatch);
    // Added to Empty, a value is returned unchanged; elsewhere Empty counts
    // as a zero of the other operand's type, so that Bytes stay Bytes.
    const bool emptyA = a.vt == VT_EMPTY, emptyB = b.vt == VT_EMPTY;
    // Empty + 5 returns the operand unchanged, type included; Empty + Empty goes on and gives the
    // Integer 0.
    if (op == Op::Add && emptyA != emptyB)
        return plainValue(emptyA ? b : a);
    // True for two Bytes, or a Byte with Empty, so that Byte results stay Bytes where they fit.
    const bool bytes =
        (a.vt == VT_UI1 || emptyA) && (b.vt == VT_UI1 || emptyB) && !(emptyA && emptyB);
    switch (op) {
    case Op::Add: case Op::Sub: case Op::Mul: {
        int rank = std::max(rankOf(a), rankOf(b));
        if (a.vt == VT_BOOL && b.vt == VT_BOOL)
            rank = RInteger;
        // Byte with Integer ranks as Integer; Byte with Byte keeps Byte rank, and fromInteger
        // widens an overflowing result such as 200 + 100.
        if (bytes)
            rank = RByte;
        else if (rank == RByte)
            rank = RInteger;
        if (isIntegral(a) && isIntegral(b)) {
            const std::int64_t x = integralOf(a), y = integralOf(b);
            // The operands are at most 32 bits, so the 64-bit result cannot overflow.
            const std::int64_t r = op == Op::Add ? x + y : (op == Op::Sub ? x - y : x * y);
            return fromInteger(r, rank);
        }
        if (a.vt == VT_DATE || b.vt == VT_DATE || a.vt == VT_CY || b.vt == VT_CY)
            return dateOrCurrencyOp(op, a, b);
        const double x = toDouble(a), y = toDouble(b);
        const double r = op == Op::Add ? x + y : (op == Op::Sub ? x - y : x * y);
        return fromReal(r, realRank(a, b));
    }
    case Op::Div: {
        const double x = toDouble(a), y = toDouble(b);
        // 0 / 0 raises Overflow and any other number over 0 raises Division by zero.
        if (y == 0)
            raise(x == 0 ? vbeOverflow : vbeDivByZero);
        return fromReal(x / y, realRank(a, b));
    }
    case Op::IntDiv: case Op::Mod: {
        int rank = RInteger;
        const std::int64_t x = logicalOperand(a, rank), y = logicalOperand(b, rank);
        if (bytes)
            rank = RByte;
        if (y == 0)
            raise(vbeDivByZero);
        return fromInteger(op == Op::IntDiv ? x / y : x % y, rank);
    }
    case Op::Pow: {
        const double x = toDouble(a), y = toDouble(b);
        // A negative base with a fractional exponent, and zero to a negative power, raise Invalid
        // procedure call.
        if (x < 0 && y != std::floor(y))
            raise(vbeInvalidCall);
        if (x == 0 && y < 0)
            raise(vbeInvalidCall);
        return fromReal(std::pow(x, y), RDouble);
    }
    default:
        raise(vbeSyntax);
    }
}

// Arrays are named by their element type with "()", such as "Integer()" or "Variant()". An object
// takes its class name from class information, otherwise from its type information, and is
// "Object" when neither gives a name.
std::u16string typeName(const VARIANT &vin)
{
    const VARIANT &v = direct(vin);
    if (v.vt & VT_ARRAY) {
        Variant elem;
        elem.vt = VARTYPE(v.vt & VT_TYPEMASK);
        if (elem.vt == VT_VARIANT)
            return u"Variant()";
        return typeName(elem) + u"()";
    }
    switch (v.vt & VT_TYPEMASK) {
    case VT_EMPTY: return u"Empty";
    case VT_NULL: return u"Null";
    case VT_I2: return u"Integer";
    case VT_I4: return u"Long";
    case VT_R4: return u"Single";
    case VT_R8: return u"Double";
    case VT_CY: return u"Currency";
    case VT_DATE: return u"Date";
    case VT_BSTR: return u"String";
    case VT_BOOL: return u"Boolean";
    case VT_UI1: return u"Byte";
    case VT_ERROR: return u"Error";
    case VT_DECIMAL: return u"Decimal";
    case VT_VARIANT: return u"Variant";
    case VT_UNKNOWN: return v.punkVal ? u"Unknown" : u"Nothing";
    case VT_DISPATCH: {
        if (!v.pdispVal)
            return u"Nothing";
        // An object that names its class gives the class's name; any other
        // the name of its interface.
        ITypeInfo *ti = nullptr;
        std::u16string name = u"Object";
        IProvideClassInfo *pci = nullptr;
        if (SUCCEEDED(v.pdispVal->QueryInterface(IProvideClassInfo::iid,
                                                 reinterpret_cast<void **>(&pci))) &&
            pci) {
            if (FAILED(pci->GetClassInfo(&ti)))
                ti = nullptr;
            pci->Release();
        }
        if ((ti || SUCCEEDED(v.pdispVal->GetTypeInfo(0, 0, &ti))) && ti) {
            BSTR n = nullptr;
            if (SUCCEEDED(ti->GetDocumentation(-1, &n, nullptr, nullptr, nullptr)) && n &&
                SysStringLen(n))
                name.assign(n, SysStringLen(n));
            SysFreeString(n);
            ti->Release();
        }
        return name;
    }
    default: return u"Unknown";
    }
}

} // namespace orlix::vbscript
