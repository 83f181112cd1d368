#pragma once
// The language's operators and conversions over the runtime's VARIANT:
// Integer -> Long -> Double promotion on overflow, Null propagation, number
// texts of 15 digits with the script locale's decimal separator, dates
// (VT_DATE) and currency (VT_CY) in arithmetic, comparisons and texts.

#include "platform/vbscript/vbsast.h"
#include "platform/vbscript/vbsdate.h"

#include <string>
#include <string_view>

namespace orlix::vbscript {

// Texts and arrays are bounded by memory alone: by what the machine has, or
// by a bound in bytes set for a process that runs untrusted texts (fuzzing;
// 0 lifts it again). Beyond it an array is "Out of memory".
void setMemoryBound(std::size_t bytes);
std::size_t memoryBound();
// Longest text: the runtime's strings keep their length in bytes in 32 bits.
std::size_t maxTextLength();
// A shorter longest text for tests, so that texts past it stay cheap to
// reach (0 restores the runtime's own).
void setLongestText(std::size_t chars);
// Refuses a text of so many characters: "Out of string space" beyond the
// longest text, "Out of memory" beyond the memory bound.
void checkTextLength(std::size_t chars);

// The value of a hexadecimal digit of either case, or -1 for any other
// character (number literals, RegExp escapes, Unescape).
inline int hexDigitValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value of the first `digits` characters of s read as hexadecimal
// digits, or -1 when s is shorter or one of them is no such digit.
inline long hexNumber(std::u16string_view s, std::size_t digits)
{
    if (s.size() < digits)
        return -1;
    long v = 0;
    for (std::size_t k = 0; k < digits; ++k) {
        const int d = hexDigitValue(s[k]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// The character of a digit from 0 to 15, upper-case beyond 9 (Hex, Oct, Escape).
inline char16_t digitChar(unsigned d)
{
    return u"0123456789ABCDEF"[d & 15];
}

// The decimal separator used for number texts (both ways): the script
// locale's, unless setDecimalSeparator fixed one (0 lifts it again).
void setDecimalSeparator(char16_t sep);
char16_t decimalSeparator();

Variant makeDate(double date);
// Currency: a count of ten-thousandths.
Variant makeCurrency(std::int64_t tenThousandths);
// A date of any value the language takes for one (a date, a number in the
// date range, a date text); errors 13 (no date) and 5 (out of range).
double toDate(const VARIANT &v);

// A value without references: VT_BYREF targets copied, objects kept.
Variant plainValue(const VARIANT &v);
inline const VARIANT &direct(const VARIANT &v)
{
    return (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) ? *v.pvarVal : v;
}

inline Variant nullValue()
{
    Variant v;
    v.vt = VT_NULL;
    return v;
}
bool isNull(const VARIANT &v);
bool isObject(const VARIANT &v); // VT_DISPATCH or VT_UNKNOWN
bool isArray(const VARIANT &v);
bool isNumericType(VARTYPE vt);

// Conversions with the language's errors (13 type mismatch, 6 overflow, 94 Null).
double toDouble(const VARIANT &v);
long toLong(const VARIANT &v);       // rounded half to even
short toInteger(const VARIANT &v);
bool toBool(const VARIANT &v);
std::u16string toText(const VARIANT &v);
// The bytes of a text as the language keeps them (UTF-16, little-endian), and a
// text of such bytes (ChrB, LeftB, MidB, and joins with their results).
std::string bytesOf(const VARIANT &v);
Variant fromBytes(std::string_view b);
// Ten-thousandths, as CCur rounds them (6 beyond the type's range).
std::int64_t toCurrency(const VARIANT &v);
// Converts to a VARTYPE as the C* functions do.
Variant convert(const VARIANT &v, VARTYPE vt);
// The value a condition tests (If, While): Null counts as False.
bool isTrue(const VARIANT &v);
// An object's default value (DISPID_VALUE), or the value itself.
Variant defaultValue(const VARIANT &v);

Variant unaryOp(Op op, const VARIANT &a);
Variant binaryOp(Op op, const VARIANT &a, const VARIANT &b);
// For comparisons without a Null result (Select Case): -1, 0, 1, or 2 for Null.
int compareValues(const VARIANT &a, const VARIANT &b, bool textCompare = false);

std::u16string typeName(const VARIANT &v);
double roundHalfEven(double x, int digits);

} // namespace orlix::vbscript
