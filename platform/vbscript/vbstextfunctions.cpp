// Functions over texts and their bytes, the number formats, the random
// numbers, colours, the locale and the engine's name and version.

#include "platform/vbscript/vbsbuiltins.h"
#include "platform/vbscript/vbsbuiltins_p.h"
#include "platform/vbscript/vbscase.h"
#include "platform/vbscript/vbsformat.h"
#include "platform/vbscript/vbslocale.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

namespace orlix::vbscript::builtins {

namespace {

// The language's random numbers: a 24-bit linear congruential generator.
constexpr std::uint32_t kRndStart = 0x50000;
// The 24-bit seed shared by Rnd and Randomize; it starts at kRndStart, so a script that never
// calls Randomize gets the same sequence on every run.
std::atomic<std::uint32_t> g_seed{kRndStart};

// Only the low 24 bits are kept, and the low bits of a product and sum depend only on the low bits
// of the operands, so 32-bit unsigned wraparound does not change the result.
std::uint32_t nextSeed(std::uint32_t s)
{
    return (s * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
}

// The result is the seed divided by 2^24, so it lies in [0, 1). No argument or a positive one
// advances the seed once. Zero repeats the last number without advancing. A negative argument
// replaces the seed with one made from the float's bits before advancing, so the same negative
// argument always gives the same number.
float rnd(const Args &a)
{
    std::uint32_t s = g_seed.load();
    if (a.has(0)) {
        const float x = float(toDouble(a[0]));
        if (x == 0)
            return float(s) / 16777216.0f; // the number given last
        if (x < 0) {
            // A negative argument starts the same sequence every time.
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
            // For x = -1.0f the bits are 0xBF800000: adding bits >> 24 (0xBF) gives 0xBF8000BF,
            // masked to 0x8000BF.
            s = (bits + (bits >> 24)) & 0xFFFFFFu;
        }
    }
    s = nextSeed(s);
    g_seed.store(s);
    return float(s) / 16777216.0f;
}

// Only bits 8 to 23 of the seed are replaced; the low byte of the current seed is kept, so earlier
// calls still affect the sequence.
void randomize(const Args &a)
{
    double n;
    if (a.has(0)) {
        n = toDouble(a[0]);
    } else {
        const auto now = std::chrono::system_clock::now();
        const std::time_t t = std::chrono::system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&t, &local);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        // Without an argument the number is the seconds since local midnight plus the
        // milliseconds, summed in float precision and only then widened to double.
        n = double(float(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) + float(ms) / 1000.0f);
    }
    // The seed's middle 16 bits come from the upper half of the number's bits.
    const std::uint32_t hi = std::uint32_t(std::bit_cast<std::uint64_t>(n) >> 32);
    // The top 16 bits of hi are folded onto its low 16. For n = 1.0, hi = 0x3FF00000, hi >> 16 =
    // 0x3FF0, the xor's low 16 bits are 0x3FF0, and the seed's middle bits become 0x3FF000.
    const std::uint32_t mix = ((hi >> 16) ^ hi) & 0xFFFFu;
    g_seed.store((g_seed.load() & 0xFF0000FFu) | (mix << 8));
}

// Converts with toLong, so fractions are rounded and values beyond 32 bits raise Overflow; zero is
// accepted and negatives raise Invalid procedure call.
long positiveArg(const VARIANT &v)
{
    const long n = toLong(v);
    if (n < 0)
        raise(vbeInvalidCall);
    return n;
}

// Tristate arguments: vbTrue, vbFalse or vbUseDefault.
int tristate(const Args &a, std::size_t i)
{
    // A missing argument counts as kTristateDefault; only -1, 0, 1 and that constant are accepted.
    const long t = a.number(i, kTristateDefault);
    if (t != -1 && t != 0 && t != kTristateDefault && t != 1)
        raise(vbeInvalidCall);
    return int(t);
}

// The shared body of FormatNumber, FormatCurrency and FormatPercent. A Null number raises Type
// mismatch instead of giving Null. A digit count of -1, which is also the count when omitted, is
// passed on as it is, and 0 to 255 are accepted. Every argument is checked before the number is
// converted.
Variant formatted(const Args &a, NumberStyle style)
{
    if (a.isNull(0))
        raise(vbeTypeMismatch);
    NumberFormat f;
    f.digits = int(a.number(1, -1));
    if (f.digits < -1 || f.digits > 255)
        raise(vbeInvalidCall);
    f.leadingZero = tristate(a, 2);
    f.parensForNegative = tristate(a, 3);
    f.groupDigits = tristate(a, 4);
    return Variant(formatNumber(toDouble(a[0]), style, f, scriptLocale()));
}

// The characters Escape keeps as they are: ASCII letters and digits and @ * _ + - . /.
bool unescaped(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '@' ||
           c == '*' || c == '_' || c == '+' || c == '-' || c == '.' || c == '/';
}

// Two passes over the text. The first sums the output length, so that checkTextLength can refuse a
// result that is too long before anything is allocated. For example, "a b" needs 1 + 3 + 1 = 5
// characters and becomes "a%20b".
std::u16string escape(std::u16string_view s)
{
    // The length first: a character is kept, or written as %XX or %uXXXX.
    std::size_t length = 0;
    for (char16_t c : s)
        length += unescaped(c) ? 1 : (c < 256 ? 3 : 6);
    checkTextLength(length);
    std::u16string out;
    out.reserve(length);
    for (char16_t c : s) {
        if (unescaped(c)) {
            out.push_back(c);
        } else if (c < 256) {
            out += {u'%', digitChar(c >> 4), digitChar(c)};
        } else {
            out += {u'%', u'u', digitChar(c >> 12), digitChar(c >> 8), digitChar(c >> 4),
                    digitChar(c)};
        }
    }
    return out;
}

// A "%" followed by "u" and at least four more characters is read as %uXXXX, any other as %XX.
// When hexNumber gives a negative result the "%" is copied and scanning resumes at the next
// character, so a failed %u does not fall back to %XX.
std::u16string unescape(std::u16string_view s)
{
    std::u16string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            // %uXXXX and %XX; a "%" without its digits stays as it is.
            const bool wide = i + 5 < s.size() + 0 && s[i + 1] == 'u';
            const std::size_t n = wide ? 4 : 2;
            const std::size_t from = i + (wide ? 2 : 1);
            const long v = hexNumber(s.substr(from), n);
            if (v >= 0) {
                out.push_back(char16_t(v));
                // i is set to the last digit consumed, and the loop's ++i steps past it: for "%41"
                // at i = 0, from = 1, n = 2, so i becomes 2 and scanning resumes at 3.
                i = from + n - 1;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// Filter takes only a one-dimensional array of Variants or Strings. Each element is turned into
// text, and a Null element raises Type mismatch. Elements containing the value are kept when
// include is true (the default); compare mode 1 searches as text, any other mode by binary code
// units. The kept texts are returned in their original order.
Variant filter(const Args &a)
{
    if (a.isNull(0))
        raise(vbeInvalidNull);
    const VARIANT &arr = a[0];
    if (!(arr.vt & VT_ARRAY))
        raise(vbeTypeMismatch);
    // The array may be held by reference, as a by-reference argument passes it.
    SAFEARRAY *psa = (arr.vt & VT_BYREF) ? *arr.pparray : arr.parray;
    if (!psa || SafeArrayGetDim(psa) != 1)
        raise(vbeInvalidCall);
    if (a.isNull(1))
        raise(vbeInvalidNull);
    const bool include = !a.has(2) || toBool(a[2]);
    const bool text = a.has(3) && toLong(a[3]) == 1;
    const std::u16string value = toText(a[1]);
    VARTYPE vt = VT_EMPTY;
    // The results of these calls are not checked: on failure vt stays VT_EMPTY and hi stays -1, so
    // an empty loop results, or each element raises Type mismatch.
    SafeArrayGetVartype(psa, &vt);
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(psa, 1, &lo);
    SafeArrayGetUBound(psa, 1, &hi);
    std::vector<Variant> kept;
    for (LONG i = lo; i <= hi; ++i) {
        void *p = nullptr;
        if (FAILED(SafeArrayPtrOfIndex(psa, &i, &p)))
            raise(vbeSubscript);
        Variant el;
        if (vt == VT_VARIANT) {
            el = plainValue(*static_cast<VARIANT *>(p));
        } else if (vt == VT_BSTR) {
            const BSTR s = *static_cast<BSTR *>(p);
            // A null BSTR counts as an empty text.
            el = Variant(std::u16string_view(s ? s : u"", SysStringLen(s)));
        } else {
            raise(vbeTypeMismatch);
        }
        if (el.vt == VT_NULL)
            raise(vbeTypeMismatch);
        const std::u16string item = toText(el);
        const bool found = TextSearch(item, value, text).first(0).has_value();
        if (found == include)
            kept.emplace_back(item);
    }
    return makeVariantArray(std::move(kept));
}

} // namespace

// Dispatches a text function by its id. Each case checks its arguments in the order shown, so
// which error is raised when several arguments are bad depends on that order; an id without a case
// raises Invalid procedure call.
Variant callTextFunction(int id, const Args &a)
{
    switch (id) {
    case FCCur:
        return convert(a[0], VT_CY);
    case FRnd:
        if (a.isNull(0))
            raise(vbeInvalidNull);
        return Variant(rnd(a));
    case FRandomize:
        randomize(a);
        return {};
    case FStrReverse: {
        if (a.isNull(0))
            raise(vbeInvalidNull);
        std::u16string s = toText(a[0]);
        return Variant(std::u16string(s.rbegin(), s.rend()));
    }
    case FFilter:
        return filter(a);
    case FAscW: {
        const std::u16string s = toText(a[0]);
        if (s.empty())
            raise(vbeInvalidCall);
        // The first UTF-16 unit is returned as a signed 16-bit Integer, so units above 0x7FFF come
        // back negative: 0xFFFF gives -1.
        return Variant(std::int16_t(s[0]));
    }
    case FChrW: {
        const long n = toLong(a[0]);
        if (n < -32768 || n > 65535)
            raise(vbeInvalidCall);
        // Negative codes map through their low 16 bits: -1 gives 0xFFFF.
        const char16_t c = char16_t(n & 0xFFFF);
        return Variant(std::u16string_view(&c, 1));
    }
    case FAscB: {
        // The first byte of the value's storage, which for a plain text is the low byte of its
        // first character.
        const std::string b = bytesOf(a[0]);
        if (b.empty())
            raise(vbeInvalidCall);
        return Variant(std::uint8_t(b[0]));
    }
    case FChrB: {
        const long n = toLong(a[0]);
        if (n < 0 || n > 255)
            raise(vbeInvalidCall);
        const char c = char(n);
        // The result is a text of one byte, an odd byte string that concatenation joins byte for
        // byte.
        return fromBytes(std::string_view(&c, 1));
    }
    case FLenB:
        if (a.isNull(0))
            return nullValue();
        return Variant(std::int32_t(bytesOf(a[0]).size()));
    case FLeftB:
    case FRightB: {
        // The length is checked before the Null test, so a negative length raises even when the
        // text is Null.
        const long n = positiveArg(a[1]);
        if (a.isNull(0))
            return nullValue();
        const std::string b = bytesOf(a[0]);
        const std::size_t k = std::min<std::size_t>(std::size_t(n), b.size());
        // k is clamped to the byte count, so a length beyond the end gives the whole text.
        return fromBytes(id == FLeftB ? std::string_view(b).substr(0, k) : std::string_view(b).substr(b.size() - k));
    }
    case FMidB: {
        const long start = toLong(a[1]);
        if (start < 1)
            raise(vbeInvalidCall);
        const long len = a.has(2) ? positiveArg(a[2]) : -1;
        if (a.isNull(0))
            return nullValue();
        const std::string b = bytesOf(a[0]);
        // A start beyond the last byte gives an empty byte string; otherwise start - 1 is the
        // zero-based offset, and a missing length takes the rest.
        if (std::size_t(start) > b.size())
            return fromBytes({});
        return fromBytes(std::string_view(b).substr(std::size_t(start - 1),
                                                    len < 0 ? std::string::npos : std::size_t(len)));
    }
    case FInStrB: {
        std::size_t i = 0;
        long start = 1;
        // With three or more arguments the first is the start and the texts are arguments 1 and 2;
        // otherwise the start is 1 and the texts are arguments 0 and 1. A Null start raises, but a
        // Null text gives Null.
        if (a.size() >= 3) {
            if (a.isNull(0))
                raise(vbeInvalidNull);
            start = toLong(a[0]);
            if (start < 1)
                raise(vbeInvalidCall);
            i = 1;
        }
        if (a.isNull(i) || a.isNull(i + 1))
            return nullValue();
        const std::string s1 = bytesOf(a[i]), s2 = bytesOf(a[i + 1]);
        if (std::size_t(start) > s1.size())
            return Variant(std::int32_t(0));
        // An empty search text is found at the start: InStrB(3, "abcd", "") gives 3, since "abcd"
        // holds 8 bytes.
        if (s2.empty())
            return Variant(std::int32_t(start));
        const std::size_t p = s1.find(s2, std::size_t(start - 1));
        // The position counts bytes from 1, not characters.
        return Variant(std::int32_t(p == std::string::npos ? 0 : p + 1));
    }
    case FFormatNumber:
        return formatted(a, NumberStyle::Number);
    case FFormatCurrency:
        return formatted(a, NumberStyle::Currency);
    case FFormatPercent:
        return formatted(a, NumberStyle::Percent);
    case FRGB: {
        long c[3];
        for (int k = 0; k < 3; ++k) {
            c[k] = toLong(a[std::size_t(k)]);
            if (c[k] < 0)
                raise(vbeInvalidCall);
            // Negative components raise, larger ones are clamped to 255: RGB(300, 0, 1) = 255 + 0
            // + 65536 = 65791.
            c[k] = std::min(c[k], 255L);
        }
        return Variant(std::int32_t(c[0] + c[1] * 256 + c[2] * 65536));
    }
    case FEscape:
        if (a.isNull(0))
            return nullValue();
        return Variant(escape(toText(a[0])));
    case FUnescape:
        if (a.isNull(0))
            return nullValue();
        return Variant(unescape(toText(a[0])));
    case FGetLocale:
        return Variant(std::int32_t(scriptLocale().lcid));
    case FSetLocale: {
        const LCID previous = scriptLocale().lcid;
        LCID lcid = 0;
        if (a.has(0)) {
            const VARIANT &v = a[0];
            if (v.vt == VT_BSTR) {
                const std::u16string name = toText(v);
                // A locale name is looked up and an unknown name raises; an empty name, like a
                // missing argument, leaves lcid at 0 for setScriptLocale.
                lcid = name.empty() ? 0 : lcidOfName(name);
                if (!name.empty() && !lcid)
                    raise(vbeInvalidCall);
            } else {
                lcid = LCID(toLong(v));
            }
        }
        if (!setScriptLocale(lcid))
            raise(vbeInvalidCall);
        // SetLocale returns the locale id that was in effect before the change.
        return Variant(std::int32_t(previous));
    }
    // The language version that the reference describes, 5.8.
    case FScriptEngine:
        return Variant(u"VBScript");
    case FScriptEngineMajorVersion:
        return Variant(std::int32_t(5));
    case FScriptEngineMinorVersion:
        return Variant(std::int32_t(8));
    case FScriptEngineBuildVersion:
        return Variant(std::int32_t(16384));
    case FLoadPicture:
        // Pictures are objects of the platform's picture service, which this one does not have.
        raise(481);
    default:
        raise(vbeInvalidCall);
    }
}

} // namespace orlix::vbscript::builtins
