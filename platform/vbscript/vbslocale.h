#pragma once
// The script's locale: what dates, times and numbers look like in texts the
// language writes and reads (CStr, CDate, FormatNumber, ...). The data comes
// from the program's own locale service; the language names a locale by its
// number (LCID), which GetLocale and SetLocale use.

#include "platform/com/comtypes.h"

#include <array>
#include <string>

namespace orlix::vbscript {

struct LocaleInfo
{
    LCID lcid = 0x0409;
    char16_t decimal = '.';
    char16_t group = ',';
    // Patterns in the language's own letters: d dd ddd dddd, M MM MMM MMMM,
    // y yy yyyy, h hh (12-hour), H HH (24-hour), m mm, s ss, tt; 'quoted'.
    std::u16string shortDate;
    std::u16string longDate;
    std::u16string longTime;
    std::u16string am, pm;
    enum class Order { MDY, DMY, YMD } order = Order::MDY;
    std::array<std::u16string, 12> months, monthsShort;
    std::array<std::u16string, 7> days, daysShort; // from Sunday
    // Currency texts: the number's place is marked by U+0001.
    std::u16string currencyPositive, currencyNegative;
    int currencyDigits = 2;
    std::u16string negativeNumber; // "-" before the number's mark
    std::u16string percent;
    int firstDayOfWeek = 1;  // vbSunday .. vbSaturday
    int firstWeekOfYear = 1; // vbFirstJan1, vbFirstFourDays, vbFirstFullWeek
};

// The locale texts are written and read with now.
const LocaleInfo &scriptLocale();
// The locale a run starts with: the host's when it names one (not 0 or a
// default), else the user's; the language's LCID numbers.
void resetScriptLocale(LCID hostLcid);
// Changes the locale; false (and no change) when the number names none.
bool setScriptLocale(LCID lcid);
// The LCID of a name such as "en-us" or "de"; 0 when none.
LCID lcidOfName(std::u16string_view name);
// The user's own locale, as an LCID (en-US when the system names none).
LCID userLcid();

} // namespace orlix::vbscript
