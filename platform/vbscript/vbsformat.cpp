/*
 * Turns a double into the text of FormatNumber, FormatCurrency and FormatPercent. roundedDigits
 * rounds the value's 15 significant digits into whole and fraction digit strings. formatNumber
 * groups and joins them with the locale's separators, then picks the sign form by style and the
 * tristate arguments, and fill drops the digits into the locale's templates.
 */
#include "platform/vbscript/vbsformat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace orlix::vbscript {

namespace {

// |value| as decimal digits rounded at `digits` after the point, halves away
// from zero, from its 15 significant digits (the language's precision).
void roundedDigits(double value, int digits, std::string &whole, std::string &fraction)
{
    char buf[64];
    // Exponent form with 14 decimals yields exactly 15 significant digits; the sign is left to the
    // caller.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    // buf: d.dddddddddddddde[+-]xx
    std::string mant;
    mant.push_back(buf[0]);
    mant.append(buf + 2, 14);
    const int exp = std::atoi(std::strchr(buf, 'e') + 1);
    // The digits as an integer string with the point after position point.
    int point = exp + 1;
    if (point <= 0) {
        mant.insert(0, std::string(std::size_t(1 - point), '0'));
        point = 1;
    }
    if (int(mant.size()) < point + digits + 1)
        mant.append(std::size_t(point + digits + 1 - int(mant.size())), '0');
    const bool up = mant[std::size_t(point + digits)] >= '5';
    std::string kept = mant.substr(0, std::size_t(point + digits));
    // Carry leftwards: 9.995 at 2 places keeps 999, carries to 000 and gains a leading 1 with
    // point 2, giving whole 10, fraction 00.
    if (up) {
        int k = int(kept.size()) - 1;
        while (k >= 0 && kept[std::size_t(k)] == '9')
            kept[std::size_t(k--)] = '0';
        if (k >= 0)
            ++kept[std::size_t(k)];
        else {
            kept.insert(0, "1");
            ++point;
        }
    }
    whole = kept.substr(0, std::size_t(point));
    fraction = kept.substr(std::size_t(point));
    const std::size_t nz = whole.find_first_not_of('0');
    whole = nz == std::string::npos ? "0" : whole.substr(nz);
}

std::u16string fill(const std::u16string &templ, const std::u16string &number)
{
    std::u16string out;
    for (char16_t c : templ) {
        // Character code 1 in a template marks where the digits go.
        if (c == 1)
            out += number;
        else
            out.push_back(c);
    }
    return out;
}

} // namespace

std::u16string formatNumber(double value, NumberStyle style, const NumberFormat &format,
                            const LocaleInfo &locale)
{
    if (style == NumberStyle::Percent)
        value *= 100.0;
    int digits = format.digits;
    if (digits < 0)
        digits = style == NumberStyle::Currency ? locale.currencyDigits : 2;
    digits = std::min(digits, 99);
    std::string whole, fraction;
    roundedDigits(value, digits, whole, fraction);
    // A value rounding to zero, like -0.001 at 2 places, is not shown negative.
    const bool negative = value < 0 && (whole != "0" || fraction.find_first_not_of('0') != std::string::npos);

    std::u16string number;
    const bool group = format.groupDigits != 0;
    // Only an explicit false drops the lone zero (0.5 gives .50).
    if (!(whole == "0" && format.leadingZero == 0)) {
        for (std::size_t i = 0; i < whole.size(); ++i) {
            // A separator precedes each digit followed by a multiple of three digits: 1234567
            // becomes 1,234,567.
            if (group && i > 0 && (whole.size() - i) % 3 == 0)
                number.push_back(locale.group);
            number.push_back(char16_t(whole[i]));
        }
    }
    if (digits > 0) {
        number.push_back(locale.decimal);
        number.append(fraction.begin(), fraction.end());
    }

    std::u16string text;
    if (style == NumberStyle::Currency)
        text = fill(locale.currencyPositive, number);
    else if (style == NumberStyle::Percent)
        text = number + locale.percent;
    else
        text = number;
    if (!negative)
        return text;
    // True and -1 both ask for parentheses; Number style uses the locale's negative template for
    // false as well as default.
    if (format.parensForNegative == -1 || format.parensForNegative == 1)
        return u"(" + text + u")";
    if (style == NumberStyle::Currency) {
        if (format.parensForNegative == kTristateDefault)
            return fill(locale.currencyNegative, number);
        return u"-" + text;
    }
    if (style == NumberStyle::Number)
        return fill(locale.negativeNumber, number);
    return u"-" + text;
}

} // namespace orlix::vbscript
