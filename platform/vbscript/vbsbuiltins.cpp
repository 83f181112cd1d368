#include "platform/vbscript/vbsbuiltins.h"

#include "platform/base/cp1252.h"
#include "platform/vbscript/vbsbuiltins_p.h"
#include "platform/vbscript/vbscase.h"
#include "platform/vbscript/vbsregexp.h"
#include "platform/vbscript/vbsvalue.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

namespace orlix::vbscript {

using namespace builtins;

namespace {

struct FnInfo
{
    const char16_t *name;
    int minArgs;
    int maxArgs;
};

const FnInfo kFunctions[FCount] = {
    {u"abs", 1, 1}, {u"array", 0, 1 << 20}, {u"asc", 1, 1}, {u"atn", 1, 1}, {u"cbool", 1, 1},
    {u"cbyte", 1, 1}, {u"cdbl", 1, 1}, {u"chr", 1, 1}, {u"cint", 1, 1}, {u"clng", 1, 1},
    {u"cos", 1, 1}, {u"csng", 1, 1}, {u"cstr", 1, 1}, {u"exp", 1, 1}, {u"fix", 1, 1},
    {u"hex", 1, 1}, {u"instr", 2, 4}, {u"instrrev", 2, 4}, {u"inputbox", 1, 3}, {u"int", 1, 1},
    {u"isarray", 1, 1}, {u"isempty", 1, 1}, {u"isnull", 1, 1}, {u"isnumeric", 1, 1},
    {u"isobject", 1, 1}, {u"join", 1, 2}, {u"lbound", 1, 2}, {u"lcase", 1, 1}, {u"left", 2, 2},
    {u"len", 1, 1}, {u"log", 1, 1}, {u"ltrim", 1, 1}, {u"mid", 2, 3}, {u"msgbox", 1, 5},
    {u"oct", 1, 1}, {u"replace", 3, 6}, {u"right", 2, 2}, {u"round", 1, 2}, {u"rtrim", 1, 1},
    {u"sgn", 1, 1}, {u"sin", 1, 1}, {u"space", 1, 1}, {u"split", 1, 4}, {u"sqr", 1, 1},
    {u"strcomp", 2, 3}, {u"string", 2, 2}, {u"tan", 1, 1}, {u"timer", 0, 0}, {u"trim", 1, 1},
    {u"typename", 1, 1}, {u"ubound", 1, 2}, {u"ucase", 1, 1}, {u"vartype", 1, 1},
    {u"createobject", 1, 2}, {u"getobject", 0, 2},
    // dates
    {u"now", 0, 0}, {u"date", 0, 0}, {u"time", 0, 0}, {u"dateadd", 3, 3}, {u"datediff", 3, 5},
    {u"datepart", 2, 4}, {u"dateserial", 3, 3}, {u"datevalue", 1, 1}, {u"timeserial", 3, 3},
    {u"timevalue", 1, 1}, {u"year", 1, 1}, {u"month", 1, 1}, {u"day", 1, 1}, {u"hour", 1, 1},
    {u"minute", 1, 1}, {u"second", 1, 1}, {u"weekday", 1, 2}, {u"weekdayname", 1, 3},
    {u"monthname", 1, 2}, {u"formatdatetime", 1, 2}, {u"isdate", 1, 1}, {u"cdate", 1, 1},
    // texts, numbers and the engine
    {u"ccur", 1, 1}, {u"rnd", 0, 1}, {u"randomize", 0, 1}, {u"strreverse", 1, 1},
    {u"filter", 2, 4}, {u"ascw", 1, 1}, {u"chrw", 1, 1}, {u"ascb", 1, 1}, {u"chrb", 1, 1},
    {u"lenb", 1, 1}, {u"midb", 2, 3}, {u"leftb", 2, 2}, {u"rightb", 2, 2}, {u"instrb", 2, 4},
    {u"formatnumber", 1, 5}, {u"formatcurrency", 1, 5}, {u"formatpercent", 1, 5},
    {u"rgb", 3, 3}, {u"escape", 1, 1}, {u"unescape", 1, 1}, {u"setlocale", 0, 1},
    {u"getlocale", 0, 0}, {u"scriptengine", 0, 0}, {u"scriptenginemajorversion", 0, 0},
    {u"scriptengineminorversion", 0, 0}, {u"scriptenginebuildversion", 0, 0},
    {u"loadpicture", 1, 1},
};

// Appends part to out, "Out of string space" beyond the longest text.
void appendText(std::u16string &out, std::u16string_view part)
{
    checkTextLength(out.size() + part.size());
    out.append(part);
}

bool missing(const VARIANT &v)
{
    return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

// The element at index i of a one-dimensional array of elements of type vt:
// the variant itself in a VT_VARIANT array, a copy in scratch otherwise.
const VARIANT &elementAt(SAFEARRAY *psa, VARTYPE vt, LONG i, Variant &scratch)
{
    void *p = nullptr;
    SafeArrayPtrOfIndex(psa, &i, &p);
    if (vt == VT_VARIANT)
        return direct(*static_cast<VARIANT *>(p));
    Variant tmp;
    tmp.vt = vt;
    std::memcpy(&tmp.llVal, p, std::min<UINT>(SafeArrayGetElemsize(psa), 16));
    scratch = Variant(static_cast<const VARIANT &>(tmp));
    if (vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN)
        tmp.vt = VT_EMPTY; // not owned
    return scratch;
}

// Join's texts of the elements with sep between them. Where no element is an
// object (whose value is a call), the result's length is known first, and a
// result past the longest text is refused before any of it is built.
Variant joinElements(SAFEARRAY *psa, std::u16string_view sep)
{
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(psa, &vt);
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(psa, 1, &lo);
    SafeArrayGetUBound(psa, 1, &hi);
    // An element's text: a view of a string, else its text made in own.
    const auto textIn = [](const VARIANT &v, std::u16string &own) -> std::u16string_view {
        if (v.vt == VT_NULL)
            return {};
        if (v.vt == VT_BSTR)
            return {v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)};
        own = toText(v);
        return own;
    };
    bool objects = vt == VT_DISPATCH || vt == VT_UNKNOWN;
    std::size_t total = 0;
    for (LONG i = lo; i <= hi && !objects; ++i) {
        Variant scratch;
        std::u16string own;
        const VARIANT &v = elementAt(psa, vt, i, scratch);
        objects = isObject(v);
        if (!objects)
            total += textIn(v, own).size() + (i > lo ? sep.size() : 0);
    }
    std::u16string out;
    if (!objects) {
        checkTextLength(total);
        out.reserve(total);
    }
    for (LONG i = lo; i <= hi; ++i) {
        Variant scratch;
        std::u16string own;
        if (i > lo)
            appendText(out, sep);
        appendText(out, textIn(elementAt(psa, vt, i, scratch), own));
    }
    return Variant(out);
}

// Refuses Replace's result past the longest text before any of it is built:
// where the most it could come to is past it, the matches are counted first
// (count of them at most, -1 for all).
void checkReplacedLength(const TextSearch &search, std::size_t size, std::size_t what,
                         std::size_t with, bool byText, long count)
{
    // A match by text is a letter at least, whatever the length of what it finds.
    const std::size_t most = byText ? size : size / what;
    if (size + most * with <= maxTextLength())
        return;
    std::size_t length = size;
    for (std::size_t pos = 0; count != 0; count -= count > 0 ? 1 : 0) {
        const auto m = search.first(pos);
        if (!m)
            break;
        length = length - m->length + with;
        pos = m->position + m->length;
    }
    checkTextLength(length);
}

Variant text(std::u16string_view s)
{
    return Variant(s);
}

bool textCompare(const std::vector<Variant> &a, std::size_t i)
{
    return a.size() > i && !missing(a[i]) && toLong(a[i]) == 1;
}

SAFEARRAY *arrayArg(const VARIANT &v)
{
    const VARIANT &d = direct(v);
    if (!(d.vt & VT_ARRAY))
        raise(vbeTypeMismatch);
    SAFEARRAY *psa = (d.vt & VT_BYREF) ? *d.pparray : d.parray;
    if (!psa)
        raise(vbeSubscript);
    return psa;
}

Variant keepType(const VARIANT &v, double d)
{
    switch (v.vt) {
    case VT_I2: case VT_I4: case VT_UI1: case VT_BOOL: case VT_EMPTY:
        return v.vt == VT_I4 ? Variant(std::int32_t(d))
               : v.vt == VT_UI1 ? Variant(std::uint8_t(d))
                                 : Variant(std::int16_t(d));
    case VT_R4:
        return Variant(float(d));
    default:
        return Variant(d);
    }
}

std::u16string radix(const VARIANT &v, unsigned base)
{
    std::uint32_t n;
    const long l = toLong(v);
    if (direct(v).vt == VT_I2 || direct(v).vt == VT_UI1 || direct(v).vt == VT_BOOL ||
        direct(v).vt == VT_EMPTY)
        n = std::uint16_t(l);
    else
        n = std::uint32_t(l);
    if (n == 0)
        return u"0";
    std::u16string s;
    while (n) {
        const unsigned d = n % base;
        s.insert(s.begin(), digitChar(d));
        n /= base;
    }
    return s;
}

// Currency rounded to so many decimals within its ten-thousandths, halves to even.
std::int64_t roundCurrency(std::int64_t tenThousandths, long digits)
{
    if (digits >= 4)
        return tenThousandths;
    std::int64_t unit = 1;
    for (long k = digits; k < 4; ++k)
        unit *= 10;
    std::int64_t q = tenThousandths / unit;
    const std::int64_t rest = tenThousandths % unit;
    const std::int64_t twice = 2 * (rest < 0 ? -rest : rest);
    if (twice > unit || (twice == unit && q % 2 != 0))
        q += rest < 0 ? -1 : 1;
    std::int64_t r;
    if (__builtin_mul_overflow(q, unit, &r))
        raise(vbeOverflow);
    return r;
}

long checkedLength(const VARIANT &v)
{
    const long n = toLong(v);
    if (n < 0)
        raise(vbeInvalidCall);
    return n;
}

} // namespace

int builtinFunction(const std::u16string &folded)
{
    for (int i = 0; i < FCount; ++i)
        if (folded == kFunctions[i].name)
            return i;
    return -1;
}

bool builtinConstant(const std::u16string &n, Variant &value)
{
    static const std::pair<const char16_t *, long> numbers[] = {
        {u"vbokonly", 0}, {u"vbokcancel", 1}, {u"vbabortretryignore", 2}, {u"vbyesnocancel", 3},
        {u"vbyesno", 4}, {u"vbretrycancel", 5}, {u"vbcritical", 16}, {u"vbquestion", 32},
        {u"vbexclamation", 48}, {u"vbinformation", 64}, {u"vbdefaultbutton1", 0},
        {u"vbdefaultbutton2", 256}, {u"vbdefaultbutton3", 512}, {u"vbdefaultbutton4", 768},
        {u"vbapplicationmodal", 0}, {u"vbsystemmodal", 4096}, {u"vbok", 1}, {u"vbcancel", 2},
        {u"vbabort", 3}, {u"vbretry", 4}, {u"vbignore", 5}, {u"vbyes", 6}, {u"vbno", 7},
        {u"vbbinarycompare", 0}, {u"vbtextcompare", 1}, {u"vbempty", 0}, {u"vbnull", 1},
        {u"vbinteger", 2}, {u"vblong", 3}, {u"vbsingle", 4}, {u"vbdouble", 5},
        {u"vbcurrency", 6}, {u"vbdate", 7}, {u"vbstring", 8}, {u"vbobject", 9}, {u"vberror", 10},
        {u"vbboolean", 11}, {u"vbvariant", 12}, {u"vbdataobject", 13}, {u"vbdecimal", 14},
        {u"vbbyte", 17},
        {u"vbarray", 8192}, {u"vbtrue", -1}, {u"vbfalse", 0}, {u"vbusedefault", -2},
        {u"vbobjecterror", -2147221504L},
        {u"vbsunday", 1}, {u"vbmonday", 2}, {u"vbtuesday", 3}, {u"vbwednesday", 4},
        {u"vbthursday", 5}, {u"vbfriday", 6}, {u"vbsaturday", 7}, {u"vbusesystemdayofweek", 0},
        {u"vbusesystem", 0}, {u"vbfirstjan1", 1}, {u"vbfirstfourdays", 2}, {u"vbfirstfullweek", 3},
        {u"vbgeneraldate", 0}, {u"vblongdate", 1}, {u"vbshortdate", 2}, {u"vblongtime", 3},
        {u"vbshorttime", 4}, {u"vbblack", 0x000000}, {u"vbred", 0x0000FF}, {u"vbgreen", 0x00FF00},
        {u"vbyellow", 0x00FFFF}, {u"vbblue", 0xFF0000}, {u"vbmagenta", 0xFF00FF},
        {u"vbcyan", 0xFFFF00}, {u"vbwhite", 0xFFFFFF}, {u"vbmsgboxhelpbutton", 16384},
        {u"vbmsgboxsetforeground", 65536}, {u"vbmsgboxright", 524288},
        {u"vbmsgboxrtlreading", 1048576},
    };
    for (const auto &[name, v] : numbers) {
        if (n == name) {
            if (v >= -32768 && v <= 32767)
                value = Variant(std::int16_t(v));
            else
                value = Variant(std::int32_t(v));
            return true;
        }
    }
    static const std::pair<const char16_t *, std::u16string_view> texts[] = {
        {u"vbcrlf", u"\r\n"}, {u"vbnewline", u"\r\n"}, {u"vbcr", u"\r"}, {u"vblf", u"\n"},
        {u"vbtab", u"\t"}, {u"vbnullstring", u""}, {u"vbformfeed", u"\f"},
        {u"vbverticaltab", u"\v"},
    };
    for (const auto &[name, v] : texts) {
        if (n == name) {
            value = Variant(v);
            return true;
        }
    }
    if (n == u"vbnullchar") {
        value = Variant(std::u16string_view(u"\0", 1));
        return true;
    }
    return false;
}

Variant createBuiltinObject(const std::u16string &folded)
{
    if (folded == u"regexp") {
        Variant r;
        r.vt = VT_DISPATCH;
        r.pdispVal = newRegExp(); // the new object's reference passes to r
        return r;
    }
    return Variant();
}

Variant makeVariantArray(std::vector<Variant> elements)
{
    SAFEARRAYBOUND b{ULONG(elements.size()), 0};
    SAFEARRAY *psa = SafeArrayCreate(VT_VARIANT, 1, &b);
    if (!psa)
        raise(vbeOutOfMemory);
    auto *cells = static_cast<VARIANT *>(psa->pvData);
    for (std::size_t i = 0; i < elements.size(); ++i)
        elements[i].detachTo(&cells[i]);
    Variant r;
    r.vt = VT_ARRAY | VT_VARIANT;
    r.parray = psa;
    return r;
}

Variant callBuiltinFunction(int id, std::vector<Variant> &a, const HostCallbacks &host)
{
    const FnInfo &info = kFunctions[id];
    if (int(a.size()) < info.minArgs || int(a.size()) > info.maxArgs)
        raise(vbeWrongArgs, info.name);
    if (id >= kFirstTextFunction)
        return callTextFunction(id, Args(a));
    if (id >= kFirstDateFunction)
        return callDateFunction(id, Args(a));
    auto arg = [&](std::size_t i) -> const VARIANT & { return direct(a[i]); };
    auto has = [&](std::size_t i) { return a.size() > i && !missing(a[i]); };
    auto anyNull = [&](std::initializer_list<std::size_t> idx) {
        for (std::size_t i : idx)
            if (a.size() > i && arg(i).vt == VT_NULL)
                return true;
        return false;
    };
    switch (id) {
    case FAbs: {
        if (anyNull({0}))
            return nullValue();
        const VARIANT &v = arg(0);
        if (v.vt == VT_I2 || v.vt == VT_I4 || v.vt == VT_UI1 || v.vt == VT_BOOL || v.vt == VT_EMPTY) {
            return unaryOp(toLong(v) < 0 ? Op::Neg : Op::None,
                           v.vt == VT_BOOL || v.vt == VT_EMPTY ? Variant(std::int16_t(toLong(v))) : Variant(v));
        }
        if (v.vt == VT_R4)
            return Variant(std::fabs(v.fltVal));
        if (v.vt == VT_CY)
            return v.cyVal.int64 < 0 ? unaryOp(Op::Neg, v) : Variant(v);
        return Variant(std::fabs(toDouble(v)));
    }
    case FArray:
        return makeVariantArray(std::vector<Variant>(a.begin(), a.end()));
    case FAsc: {
        const std::u16string s = toText(arg(0));
        if (s.empty())
            raise(vbeInvalidCall);
        const char16_t c = s[0];
        const int b = orlix::cp1252::encode(c);
        if (b >= 0)
            return Variant(std::int16_t(b));
        return Variant(std::int16_t(c > 0xFF ? u'?' : c));
    }
    case FAtn: return anyNull({0}) ? nullValue() : Variant(std::atan(toDouble(arg(0))));
    case FCos: return anyNull({0}) ? nullValue() : Variant(std::cos(toDouble(arg(0))));
    case FSin: return anyNull({0}) ? nullValue() : Variant(std::sin(toDouble(arg(0))));
    case FTan: return anyNull({0}) ? nullValue() : Variant(std::tan(toDouble(arg(0))));
    case FExp: {
        if (anyNull({0}))
            return nullValue();
        const double r = std::exp(toDouble(arg(0)));
        if (!std::isfinite(r))
            raise(vbeOverflow);
        return Variant(r);
    }
    case FLog: {
        if (anyNull({0}))
            return nullValue();
        const double x = toDouble(arg(0));
        if (x <= 0)
            raise(vbeInvalidCall);
        return Variant(std::log(x));
    }
    case FSqr: {
        if (anyNull({0}))
            return nullValue();
        const double x = toDouble(arg(0));
        if (x < 0)
            raise(vbeInvalidCall);
        return Variant(std::sqrt(x));
    }
    case FCBool: return convert(arg(0), VT_BOOL);
    case FCByte: return convert(arg(0), VT_UI1);
    case FCDbl: return convert(arg(0), VT_R8);
    case FCInt: return convert(arg(0), VT_I2);
    case FCLng: return convert(arg(0), VT_I4);
    case FCSng: return convert(arg(0), VT_R4);
    case FCStr: return convert(arg(0), VT_BSTR);
    case FChr: {
        const long n = toLong(arg(0));
        if (n < 0 || n > 255)
            raise(vbeInvalidCall);
        const char16_t c = orlix::cp1252::decode(std::uint8_t(n));
        return text(std::u16string_view(&c, 1));
    }
    case FFix:
    case FInt: {
        if (anyNull({0}))
            return nullValue();
        const VARIANT &v = arg(0);
        if (v.vt == VT_I2 || v.vt == VT_I4 || v.vt == VT_UI1)
            return Variant(v);
        if (v.vt == VT_BOOL || v.vt == VT_EMPTY)
            return Variant(std::int16_t(toLong(v)));
        if (v.vt == VT_CY) {
            const std::int64_t c = v.cyVal.int64, whole = c / 10000 * 10000;
            return makeCurrency(id == FInt && c < whole ? whole - 10000 : whole);
        }
        const double d = toDouble(v);
        if (v.vt == VT_DATE)
            return makeDate(id == FInt ? std::floor(d) : std::trunc(d));
        return keepType(v.vt == VT_R4 ? v : Variant(d), id == FInt ? std::floor(d) : std::trunc(d));
    }
    case FHex: return anyNull({0}) ? nullValue() : text(radix(arg(0), 16));
    case FOct: return anyNull({0}) ? nullValue() : text(radix(arg(0), 8));
    case FInStr: {
        // InStr([start,] s1, s2[, compare])
        std::size_t i = 0;
        long start = 1;
        if (a.size() >= 3) {
            if (anyNull({0}))
                raise(vbeInvalidNull);
            start = toLong(arg(0));
            if (start < 1)
                raise(vbeInvalidCall);
            i = 1;
        }
        if (anyNull({i, i + 1}))
            return nullValue();
        const std::u16string s1 = toText(arg(i)), s2 = toText(arg(i + 1));
        const bool tc = textCompare(a, i + 2);
        if (std::size_t(start) > s1.size())
            return Variant(std::int32_t(0));
        if (s2.empty())
            return Variant(std::int32_t(start));
        const auto m = TextSearch(s1, s2, tc).first(std::size_t(start - 1));
        return Variant(std::int32_t(m ? m->position + 1 : 0));
    }
    case FInStrRev: {
        if (anyNull({0, 1}))
            return nullValue();
        const std::u16string s1 = toText(arg(0)), s2 = toText(arg(1));
        long start = has(2) ? toLong(arg(2)) : -1;
        if (start == 0 || start < -1)
            raise(vbeInvalidCall);
        if (start == -1)
            start = long(s1.size());
        if (std::size_t(start) > s1.size())
            return Variant(std::int32_t(0));
        if (s2.empty())
            return Variant(std::int32_t(start));
        // The last match that ends at or before start.
        const auto m = TextSearch(s1, s2, textCompare(a, 3)).last(std::size_t(start));
        return Variant(std::int32_t(m ? m->position + 1 : 0));
    }
    case FInputBox: {
        const std::u16string prompt = toText(arg(0));
        const std::u16string title = has(1) ? toText(arg(1)) : std::u16string();
        const std::u16string def = has(2) ? toText(arg(2)) : std::u16string();
        if (!host.inputBox)
            return text(u"");
        return text(host.inputBox(prompt, title, def));
    }
    case FMsgBox: {
        const std::u16string prompt = anyNull({0}) ? std::u16string() : toText(arg(0));
        const long buttons = has(1) ? toLong(arg(1)) : 0;
        const std::u16string title = has(2) ? toText(arg(2)) : std::u16string();
        const long r = host.msgBox ? host.msgBox(prompt, buttons, title) : 1;
        return Variant(std::int16_t(r));
    }
    case FIsArray: return Variant(isArray(arg(0)));
    case FIsEmpty: return Variant(arg(0).vt == VT_EMPTY);
    case FIsNull: return Variant(arg(0).vt == VT_NULL);
    case FIsObject: return Variant(isObject(arg(0)));
    case FIsNumeric: {
        const VARIANT &v = arg(0);
        if (v.vt == VT_NULL || v.vt == VT_DATE || isArray(v) || isObject(v))
            return Variant(false);
        if (v.vt != VT_BSTR)
            return Variant(true);
        try {
            toDouble(v);
            return Variant(true);
        } catch (const VbsException &) {
            return Variant(false);
        }
    }
    case FJoin: {
        SAFEARRAY *psa = arrayArg(arg(0));
        if (SafeArrayGetDim(psa) != 1)
            raise(vbeInvalidCall);
        const std::u16string sep = has(1) ? toText(arg(1)) : std::u16string(u" ");
        return joinElements(psa, sep);
    }
    case FLBound:
    case FUBound: {
        SAFEARRAY *psa = arrayArg(arg(0));
        const long dim = has(1) ? toLong(arg(1)) : 1;
        if (dim < 1 || UINT(dim) > SafeArrayGetDim(psa))
            raise(vbeSubscript);
        LONG b = 0;
        if (id == FLBound)
            SafeArrayGetLBound(psa, UINT(dim), &b);
        else
            SafeArrayGetUBound(psa, UINT(dim), &b);
        return Variant(std::int32_t(b));
    }
    case FLCase: return anyNull({0}) ? nullValue() : text(lowerCase(toText(arg(0))));
    case FUCase: return anyNull({0}) ? nullValue() : text(upperCase(toText(arg(0))));
    case FLeft:
    case FRight: {
        const long n = checkedLength(arg(1));
        if (anyNull({0}))
            return nullValue();
        const std::u16string s = toText(arg(0));
        const std::size_t k = std::min<std::size_t>(std::size_t(n), s.size());
        return text(id == FLeft ? s.substr(0, k) : s.substr(s.size() - k));
    }
    case FLen: {
        if (anyNull({0}))
            return nullValue();
        return Variant(std::int32_t(toText(arg(0)).size()));
    }
    case FLTrim:
    case FRTrim:
    case FTrim: {
        if (anyNull({0}))
            return nullValue();
        std::u16string s = toText(arg(0));
        if (id != FRTrim)
            s.erase(0, std::min(s.find_first_not_of(u' '), s.size()));
        if (id != FLTrim) {
            const std::size_t e = s.find_last_not_of(u' ');
            s.erase(e == std::u16string::npos ? 0 : e + 1);
        }
        return text(s);
    }
    case FMid: {
        const long start = toLong(arg(1));
        if (start < 1)
            raise(vbeInvalidCall);
        const long len = has(2) ? checkedLength(arg(2)) : -1;
        if (anyNull({0}))
            return nullValue();
        const std::u16string s = toText(arg(0));
        if (std::size_t(start) > s.size())
            return text(u"");
        return text(s.substr(std::size_t(start - 1), len < 0 ? std::u16string::npos : std::size_t(len)));
    }
    case FReplace: {
        if (anyNull({0}))
            return nullValue();
        const std::u16string s = toText(arg(0)), f = toText(arg(1)), r = toText(arg(2));
        const long start = has(3) ? toLong(arg(3)) : 1;
        long count = has(4) ? toLong(arg(4)) : -1;
        if (start < 1 || count < -1)
            raise(vbeInvalidCall);
        const bool tc = textCompare(a, 5);
        if (std::size_t(start) > s.size())
            return text(u"");
        std::u16string src = s.substr(std::size_t(start - 1)), out;
        if (f.empty() || count == 0)
            return text(src);
        const TextSearch search(src, f, tc);
        checkReplacedLength(search, src.size(), f.size(), r.size(), tc, count);
        std::size_t pos = 0;
        while (count != 0) {
            const auto m = search.first(pos);
            if (!m)
                break;
            out.append(std::u16string_view(src).substr(pos, m->position - pos));
            out.append(r);
            pos = m->position + m->length;
            if (count > 0)
                --count;
        }
        out.append(std::u16string_view(src).substr(pos));
        return text(out);
    }
    case FRound: {
        if (anyNull({0}))
            return nullValue();
        const long digits = has(1) ? toLong(arg(1)) : 0;
        if (digits < 0)
            raise(vbeInvalidCall);
        const VARIANT &v = arg(0);
        if (v.vt == VT_I2 || v.vt == VT_I4 || v.vt == VT_UI1)
            return Variant(v);
        if (v.vt == VT_BOOL || v.vt == VT_EMPTY)
            return Variant(std::int16_t(toLong(v)));
        if (v.vt == VT_CY)
            return makeCurrency(roundCurrency(v.cyVal.int64, digits));
        const double r = roundHalfEven(toDouble(v), int(std::min(digits, 300L)));
        return v.vt == VT_R4 ? Variant(float(r)) : Variant(r);
    }
    case FSgn: {
        if (anyNull({0}))
            return nullValue();
        const double d = toDouble(arg(0));
        return Variant(std::int16_t(d > 0 ? 1 : (d < 0 ? -1 : 0)));
    }
    case FSpace: {
        const long n = checkedLength(arg(0));
        checkTextLength(std::size_t(n));
        return text(std::u16string(std::size_t(n), u' '));
    }
    case FString: {
        const long n = checkedLength(arg(0));
        if (anyNull({1}))
            return nullValue();
        checkTextLength(std::size_t(n));
        char16_t c;
        if (arg(1).vt == VT_BSTR) {
            const std::u16string s = toText(arg(1));
            if (s.empty())
                raise(vbeInvalidCall);
            c = s[0];
        } else {
            c = orlix::cp1252::decode(std::uint8_t(toLong(arg(1)) & 0xFF));
        }
        return text(std::u16string(std::size_t(n), c));
    }
    case FSplit: {
        if (anyNull({0}))
            return nullValue();
        const std::u16string s = toText(arg(0));
        const std::u16string sep = has(1) ? toText(arg(1)) : std::u16string(u" ");
        long count = has(2) ? toLong(arg(2)) : -1;
        if (count < -1)
            raise(vbeInvalidCall);
        const bool tc = textCompare(a, 3);
        std::vector<Variant> parts;
        if (!s.empty() && count != 0) {
            if (sep.empty()) {
                parts.push_back(text(s));
            } else {
                const TextSearch search(s, sep, tc);
                std::size_t pos = 0;
                while (true) {
                    if (count > 0 && long(parts.size()) == count - 1) {
                        parts.push_back(text(s.substr(pos)));
                        break;
                    }
                    const auto m = search.first(pos);
                    if (!m) {
                        parts.push_back(text(s.substr(pos)));
                        break;
                    }
                    parts.push_back(text(s.substr(pos, m->position - pos)));
                    pos = m->position + m->length;
                }
            }
        }
        return makeVariantArray(std::move(parts));
    }
    case FStrComp: {
        if (anyNull({0, 1}))
            return nullValue();
        const int c = compareValues(Variant(toText(arg(0))), Variant(toText(arg(1))),
                                    textCompare(a, 2));
        return Variant(std::int16_t(c));
    }
    case FTimer: {
        const auto now = std::chrono::system_clock::now();
        const std::time_t t = std::chrono::system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&t, &local);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            now.time_since_epoch()).count() % 1000;
        return Variant(float(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) +
                       float(ms) / 1000.0f);
    }
    case FTypeName: return text(typeName(a[0]));
    case FVarType: {
        const VARIANT &v = arg(0);
        if (v.vt & VT_ARRAY)
            return Variant(std::int16_t(VT_ARRAY | (v.vt & VT_TYPEMASK)));
        return Variant(std::int16_t(v.vt == VT_UNKNOWN ? VT_UNKNOWN : v.vt & VT_TYPEMASK));
    }
    case FCreateObject:
    case FGetObject:
        // Scripts create no objects of their own: what they use comes from the host.
        raise(vbeCannotCreate, has(0) ? toText(arg(0)) : std::u16string());
    }
    raise(vbeInvalidCall);
}

} // namespace orlix::vbscript
