// The date and time functions: the clock, building and splitting dates,
// date arithmetic by calendar units, and the texts of days and months.

#include "platform/vbscript/vbsbuiltins_p.h"
#include "platform/vbscript/vbsdate.h"

#include <cmath>

namespace orlix::vbscript::builtins {

namespace {

// One unit per interval text. DatePart picks its field by the unit, while DateAdd and DateDiff go
// by scale and step.
enum class Unit { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

// How DateAdd and DateDiff count an interval: in calendar months, in days or
// in seconds, so many to the unit.
enum class Scale { Months, Days, Seconds };

struct Interval
{
    // The interval text, compared with the argument after foldName.
    const char16_t *name;
    Unit unit;
    Scale scale;
    long long step;     // months, days or seconds that one unit adds
    long long diffStep; // of days, what DateDiff counts as one (0: calendar weeks)
};

// The interval texts of DateAdd, DateDiff and DatePart. DateAdd adds days for
// "y" and "w"; DateDiff counts whole seven-day spans for "w" and the first
// days of weeks passed for "ww".
const Interval &intervalOf(const VARIANT &v)
{
    // Each entry holds text, unit, scale, step and diffStep. "y" and "d" add and count single
    // days; "w" adds single days but counts seven-day spans; "ww" adds seven days and counts
    // calendar weeks. The Months and Seconds entries leave diffStep 0 unused.
    static const Interval intervals[] = {
        {u"yyyy", Unit::Year, Scale::Months, 12, 0},   {u"q", Unit::Quarter, Scale::Months, 3, 0},
        {u"m", Unit::Month, Scale::Months, 1, 0},      {u"y", Unit::DayOfYear, Scale::Days, 1, 1},
        {u"d", Unit::Day, Scale::Days, 1, 1},          {u"w", Unit::Weekday, Scale::Days, 1, 7},
        {u"ww", Unit::Week, Scale::Days, 7, 0},        {u"h", Unit::Hour, Scale::Seconds, 3600, 0},
        {u"n", Unit::Minute, Scale::Seconds, 60, 0},   {u"s", Unit::Second, Scale::Seconds, 1, 0},
    };
    const std::u16string s = foldName(toText(v));
    for (const Interval &interval : intervals)
        if (s == interval.name)
            return interval;
    // Any other text raises vbeInvalidCall.
    raise(vbeInvalidCall);
}

// Whole units of step in n, rounded down (toward the past for dates before 1899).
long long floorUnits(long long n, long long step)
{
    // step must be positive: floorUnits(-1, 86400) is -1, the day before day 0, where -1 / 86400
    // alone gives 0.
    return n / step - (n % step < 0 ? 1 : 0);
}

// vbUseSystemDayOfWeek (0) is the locale's; otherwise vbSunday (1) ... vbSaturday (7).
int firstDayOfWeek(const Args &a, std::size_t i)
{
    const long d = a.number(i, 1);
    // Values outside 0 to 7 raise vbeInvalidCall.
    if (d < 0 || d > 7)
        raise(vbeInvalidCall);
    return d == 0 ? scriptLocale().firstDayOfWeek : int(d);
}

int firstWeekOfYear(const Args &a, std::size_t i)
{
    const long w = a.number(i, 1);
    // 0 takes the locale's rule; 1 to 3 are vbFirstJan1, vbFirstFourDays and vbFirstFullWeek as
    // firstWeekStart reads them; other values raise vbeInvalidCall.
    if (w < 0 || w > 3)
        raise(vbeInvalidCall);
    return w == 0 ? scriptLocale().firstWeekOfYear : int(w);
}

Variant checkedDate(double d)
{
    // A result outside 1 January 100 to 31 December 9999 raises vbeInvalidCall instead of making a
    // date.
    if (!dateInRange(d))
        raise(vbeInvalidCall);
    return makeDate(d);
}

long long secondsOfDay(const DateParts &p)
{
    return p.hour * 3600 + p.minute * 60 + p.second;
}

// Position of a day within its week, 1 to 7, counted from the week's first day.
int dayInWeek(int weekday, int first)
{
    // With Monday first (2), a Sunday (1) is (1 - 2 + 7) % 7 + 1 = 7.
    return (weekday - first + 7) % 7 + 1;
}

// The day on which week 1 of a year begins.
long long firstWeekStart(int year, int firstDay, int firstWeek)
{
    // offset is how far 1 January lies from the start of its week (0 to 6), so start is that
    // week's first day, perhaps in December. vbFirstFourDays keeps that week when at least four of
    // its days fall in the new year. 1 January 2021, a Friday, with Monday first has offset 4 and
    // only 3 such days, so week 1 starts on 4 January.
    const long long jan1 = daysFromCivil(year, 1, 1);
    const int offset = dayInWeek(splitDate(double(jan1)).weekday, firstDay) - 1;
    const long long start = jan1 - offset;
    switch (firstWeek) {
    case 2: return 7 - offset >= 4 ? start : start + 7;  // vbFirstFourDays
    case 3: return offset == 0 ? start : start + 7;      // vbFirstFullWeek
    default: return start;                               // vbFirstJan1
    }
}

int weekOfYear(const DateParts &p, int firstDay, int firstWeek)
{
    long long start = firstWeekStart(p.year, firstDay, firstWeek);
    // A date before its year's week 1 counts from the previous year's week 1. With Monday first
    // and vbFirstFourDays, 1 January 2021 is 368 days after 30 December 2019, so it is week 53.
    if (p.days < start)
        start = firstWeekStart(p.year - 1, firstDay, firstWeek);
    return int((p.days - start) / 7) + 1;
}

Variant dateAdd(const Args &a)
{
    const Interval &interval = intervalOf(a[0]);
    // A Null number raises vbeInvalidNull; a Null date returns Null.
    if (a.isNull(1))
        raise(vbeInvalidNull);
    const double number = toDouble(a[1]);
    if (a.isNull(2))
        return nullValue();
    const DateParts p = splitDate(toDate(a[2]));
    // Also rejects NaN, for which the comparison is false; the bound keeps llround and the scaling
    // by step within long long.
    if (!(std::fabs(number) < 1e10))
        raise(vbeInvalidCall);
    // The number is rounded to a whole count before scaling: 1.5 hours becomes 2, so 7200 seconds
    // are added.
    const long long n = std::llround(number) * interval.step;
    long long days = p.days;
    long long secs = secondsOfDay(p);
    switch (interval.scale) {
    case Scale::Months: {
        // Months are counted from year 0, so one division yields both year and month: 31 January
        // 2024 plus one month is total 24289, year 2024, month 2.
        const long long total = p.year * 12LL + (p.month - 1) + n;
        const long long year = total / 12;
        const int month = int(total % 12) + 1;
        if (year < 100 || year > 9999)
            raise(vbeInvalidCall);
        // The day stays, or becomes the last of a shorter month.
        const long long monthLength = serialDay(year, month + 1, 1) - serialDay(year, month, 1);
        days = serialDay(year, month, std::min<long long>(p.day, monthLength));
        break;
    }
    case Scale::Days:
        // Adding days keeps the time of day.
        days += n;
        break;
    case Scale::Seconds: {
        // Seconds work on one timeline of whole seconds, floored back into day and time: day -1 at
        // 1:00 minus two hours is t = -90000, which is day -2 at 23:00.
        const long long t = days * 86400 + secs + n;
        days = floorUnits(t, 86400);
        secs = t - days * 86400;
        break;
    }
    }
    return checkedDate(joinDate(days, secs));
}

Variant dateDiff(const Args &a)
{
    const Interval &interval = intervalOf(a[0]);
    // Either date being Null gives Null.
    if (a.isNull(1) || a.isNull(2))
        return nullValue();
    const DateParts p = splitDate(toDate(a[1]));
    const DateParts q = splitDate(toDate(a[2]));
    const int firstDay = firstDayOfWeek(a, 3);
    // Called only to check the argument; no count here uses it.
    firstWeekOfYear(a, 4);
    long long r = 0;
    switch (interval.scale) {
    case Scale::Months: {
        // Boundaries of years, quarters or months passed between the two.
        const auto units = [&](const DateParts &d) { return (d.year * 12LL + d.month - 1) / interval.step; };
        // This counts boundaries passed, not time elapsed: 31 December 2023 to 1 January 2024 is
        // one year.
        r = units(q) - units(p);
        break;
    }
    case Scale::Days:
        if (interval.diffStep > 0) {
            // Truncates toward zero, so 13 days are one "w" either way, 1 or -1. Only the dates
            // count, not their times.
            r = (q.days - p.days) / interval.diffStep;
        } else {
            // Calendar weeks: the first days of weeks passed between the two.
            const long long ws = p.days - (dayInWeek(p.weekday, firstDay) - 1);
            const long long we = q.days - (dayInWeek(q.weekday, firstDay) - 1);
            // Both dates are moved back to their weeks' first days, so the difference is a whole
            // number of weeks.
            r = (we - ws) / 7;
        }
        break;
    case Scale::Seconds:
        // Each moment is floored to its unit before subtracting, so 10:59:59 to 11:00:00 is one
        // hour.
        r = floorUnits(q.seconds(), interval.step) - floorUnits(p.seconds(), interval.step);
        break;
    }
    // The count is returned as a Long; beyond that range vbeOverflow is raised.
    if (r < INT32_MIN || r > INT32_MAX)
        raise(vbeOverflow);
    return Variant(std::int32_t(r));
}

Variant datePart(const Args &a)
{
    // The interval is checked before a Null date returns Null.
    const Unit unit = intervalOf(a[0]).unit;
    if (a.isNull(1))
        return nullValue();
    const DateParts p = splitDate(toDate(a[1]));
    const int firstDay = firstDayOfWeek(a, 2);
    // Read and checked for every interval, though only "ww" uses it.
    const int firstWeek = firstWeekOfYear(a, 3);
    int r = 0;
    switch (unit) {
    case Unit::Year: r = p.year; break;
    case Unit::Quarter: r = (p.month - 1) / 3 + 1; break;
    case Unit::Month: r = p.month; break;
    case Unit::DayOfYear: r = p.dayOfYear; break;
    case Unit::Day: r = p.day; break;
    case Unit::Weekday: r = dayInWeek(p.weekday, firstDay); break;
    case Unit::Week: r = weekOfYear(p, firstDay, firstWeek); break;
    case Unit::Hour: r = p.hour; break;
    case Unit::Minute: r = p.minute; break;
    case Unit::Second: r = p.second; break;
    }
    // Returned as an Integer; years lie from 100 to 9999.
    return Variant(std::int16_t(r));
}

// A whole-number argument of DateSerial and TimeSerial (Integer range).
long long serialPart(const VARIANT &v)
{
    return toInteger(v);
}

} // namespace

Variant callDateFunction(int id, const Args &a)
{
    switch (id) {
    case FNow:
        return makeDate(nowDate());
    case FDate:
        // Truncating the clock's date drops its time of day.
        return makeDate(std::trunc(nowDate()));
    case FTime: {
        const DateParts p = splitDate(nowDate());
        // The time alone, on day 0.
        return makeDate(joinDate(0, secondsOfDay(p)));
    }
    case FDateAdd:
        return dateAdd(a);
    case FDateDiff:
        return dateDiff(a);
    case FDatePart:
        return datePart(a);
    case FDateSerial: {
        if (a.isNull(0) || a.isNull(1) || a.isNull(2))
            raise(vbeInvalidNull);
        long long year = serialPart(a[0]);
        // Years 0 to 99 are read as 1900 to 1999, not through the 2029/1930 window used for date
        // texts: DateSerial(5, 1, 1) is 1 January 1905.
        if (year >= 0 && year <= 99)
            year += 1900;
        // serialDay accepts months and days out of range: DateSerial(2024, 2, 30) is 1 March 2024.
        const long long days = serialDay(year, serialPart(a[1]), serialPart(a[2]));
        return checkedDate(double(days));
    }
    case FTimeSerial: {
        if (a.isNull(0) || a.isNull(1) || a.isNull(2))
            raise(vbeInvalidNull);
        const long long t = serialPart(a[0]) * 3600 + serialPart(a[1]) * 60 + serialPart(a[2]);
        // Total seconds are floored into days, so TimeSerial(25, 0, 0) is day 1 at 1:00 and
        // TimeSerial(-1, 0, 0) is day -1 at 23:00.
        const long long days = t / 86400 - (t % 86400 < 0 ? 1 : 0);
        return checkedDate(joinDate(days, t - days * 86400));
    }
    case FDateValue: {
        if (a.isNull(0))
            return nullValue();
        // The day number alone, after splitDate's rounding to the second.
        return makeDate(double(splitDate(toDate(a[0])).days));
    }
    case FTimeValue: {
        if (a.isNull(0))
            return nullValue();
        // The time alone, placed on day 0.
        return makeDate(joinDate(0, secondsOfDay(splitDate(toDate(a[0])))));
    }
    case FYear: case FMonth: case FDay: case FHour: case FMinute: case FSecond: {
        if (a.isNull(0))
            return nullValue();
        const DateParts p = splitDate(toDate(a[0]));
        const int v = id == FYear ? p.year : id == FMonth ? p.month : id == FDay ? p.day
                    : id == FHour ? p.hour : id == FMinute ? p.minute : p.second;
        return Variant(std::int16_t(v));
    }
    case FWeekday: {
        if (a.isNull(0))
            return nullValue();
        const DateParts p = splitDate(toDate(a[0]));
        // The weekday counted from the chosen first day: a Sunday with Monday first is 7.
        return Variant(std::int16_t(dayInWeek(p.weekday, firstDayOfWeek(a, 1))));
    }
    case FWeekdayName: {
        const long day = toLong(a[0]);
        const bool abbreviate = a.has(1) && toBool(a[1]);
        const int first = firstDayOfWeek(a, 2);
        if (day < 1 || day > 7)
            raise(vbeInvalidCall);
        // day is a position in the week that starts at first, while the names run from Sunday: day
        // 1 with Monday first (2) is index 1, Monday.
        const std::size_t k = std::size_t((day - 1 + first - 1) % 7);
        const LocaleInfo &l = scriptLocale();
        return Variant(abbreviate ? l.daysShort[k] : l.days[k]);
    }
    case FMonthName: {
        const long month = toLong(a[0]);
        if (month < 1 || month > 12)
            raise(vbeInvalidCall);
        const LocaleInfo &l = scriptLocale();
        const bool abbreviate = a.has(1) && toBool(a[1]);
        return Variant(abbreviate ? l.monthsShort[std::size_t(month - 1)] : l.months[std::size_t(month - 1)]);
    }
    case FFormatDateTime: {
        // A Null date raises vbeTypeMismatch here, where the functions above return Null.
        if (a.isNull(0))
            raise(vbeTypeMismatch);
        const double d = toDate(a[0]);
        const long format = a.number(1, 0);
        const LocaleInfo &l = scriptLocale();
        switch (format) {
        case 0: return Variant(dateText(d, l));                    // vbGeneralDate
        case 1: return Variant(formatDate(d, l.longDate, l));      // vbLongDate
        case 2: return Variant(formatDate(d, l.shortDate, l));     // vbShortDate
        case 3: return Variant(formatDate(d, l.longTime, l));      // vbLongTime
        case 4: return Variant(formatDate(d, u"HH:mm", l));        // vbShortTime: 24-hour
        default: raise(vbeInvalidCall);
        }
    }
    case FIsDate: {
        const VARIANT &v = a[0];
        // A date value is a date. A string is one when parseDateText reads it with the script's
        // locale, the parsed value being discarded. Any other type, numbers included, gives False.
        if (v.vt == VT_DATE)
            return Variant(true);
        double d = 0;
        if (v.vt == VT_BSTR)
            return Variant(parseDateText({v.bstrVal, SysStringLen(v.bstrVal)}, scriptLocale(), d));
        return Variant(false);
    }
    case FCDate:
        return convert(a[0], VT_DATE);
    default:
        // An id that names no date function raises vbeInvalidCall.
        raise(vbeInvalidCall);
    }
}

} // namespace orlix::vbscript::builtins
