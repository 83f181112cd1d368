#pragma once
// Number texts of FormatNumber, FormatCurrency and FormatPercent: the value
// rounded (halves away from zero) to so many digits after the locale's
// decimal separator, grouped and signed as the locale writes it unless an
// argument says otherwise.

#include "platform/vbscript/vbslocale.h"

#include <string>

namespace orlix::vbscript {

// The tristate arguments: vbTrue (-1), vbFalse (0), vbUseDefault (-2).
inline constexpr int kTristateDefault = -2;

enum class NumberStyle { Number, Currency, Percent };

struct NumberFormat
{
    int digits = -1; // -1: the locale's
    int leadingZero = kTristateDefault;
    int parensForNegative = kTristateDefault;
    int groupDigits = kTristateDefault;
};

std::u16string formatNumber(double value, NumberStyle style, const NumberFormat &format,
                            const LocaleInfo &locale);

} // namespace orlix::vbscript
