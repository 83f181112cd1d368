// The date and time functions: the clock, building and splitting dates,
// date arithmetic by calendar units, and the texts of days and months.

#include "platform/vbscript/vbsbuiltins_p.h"
#include "platform/vbscript/vbsdate.h"

#include <cmath>

namespace orlix::vbscript::builtins {

namespace {

enum class Unit { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

// The interval texts of DateAdd, DateDiff and DatePart.
Unit unitOf(const VARIANT &v)
{
    const std::u16string s = foldName(toText(v));
    static const std::pair<const char16_t *, Unit> units[] = {
        {u"yyyy", Unit::Year}, {u"q", Unit::Quarter}, {u"m", Unit::Month},
        {u"y", Unit::DayOfYear}, {u"d", Unit::Day}, {u"w", Unit::Weekday},
        {u"ww", Unit::Week}, {u"h", Unit::Hour}, {u"n", Unit::Minute}, {u"s", Unit::Second},
    };
    for (const auto &[name, unit] : units)
        if (s == name)
            return unit;
    raise(vbeInvalidCall);
}

// vbUseSystemDayOfWeek (0) is the locale's; otherwise vbSunday (1) ... vbSaturday (7).
int firstDayOfWeek(const Args &a, std::size_t i)
{
    const long d = a.number(i, 1);
    if (d < 0 || d > 7)
        raise(vbeInvalidCall);
    return d == 0 ? scriptLocale().firstDayOfWeek : int(d);
}

int firstWeekOfYear(const Args &a, std::size_t i)
{
    const long w = a.number(i, 1);
    if (w < 0 || w > 3)
        raise(vbeInvalidCall);
    return w == 0 ? scriptLocale().firstWeekOfYear : int(w);
}

Variant checkedDate(double d)
{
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
    return (weekday - first + 7) % 7 + 1;
}

// The day on which week 1 of a year begins.
long long firstWeekStart(int year, int firstDay, int firstWeek)
{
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
    if (p.days < start)
        start = firstWeekStart(p.year - 1, firstDay, firstWeek);
    return int((p.days - start) / 7) + 1;
}

Variant dateAdd(const Args &a)
{
    const Unit unit = unitOf(a[0]);
    if (a.isNull(1))
        raise(vbeInvalidNull);
    const double number = toDouble(a[1]);
    if (a.isNull(2))
        return nullValue();
    const DateParts p = splitDate(toDate(a[2]));
    if (!(std::fabs(number) < 1e10))
        raise(vbeInvalidCall);
    const long long n = std::llround(number);
    long long days = p.days;
    long long secs = secondsOfDay(p);
    switch (unit) {
    case Unit::Year:
    case Unit::Quarter:
    case Unit::Month: {
        const long long months = unit == Unit::Year ? n * 12 : unit == Unit::Quarter ? n * 3 : n;
        long long total = p.year * 12LL + (p.month - 1) + months;
        const long long year = total / 12;
        const int month = int(total % 12) + 1;
        if (year < 100 || year > 9999)
            raise(vbeInvalidCall);
        // The day stays, or becomes the last of a shorter month.
        const long long monthLength = serialDay(year, month + 1, 1) - serialDay(year, month, 1);
        days = serialDay(year, month, std::min<long long>(p.day, monthLength));
        break;
    }
    case Unit::DayOfYear:
    case Unit::Day:
    case Unit::Weekday:
        days += n;
        break;
    case Unit::Week:
        days += 7 * n;
        break;
    case Unit::Hour:
    case Unit::Minute:
    case Unit::Second: {
        const long long step = unit == Unit::Hour ? 3600 : unit == Unit::Minute ? 60 : 1;
        const long long t = days * 86400 + secs + n * step;
        days = t / 86400 - (t % 86400 < 0 ? 1 : 0);
        secs = t - days * 86400;
        break;
    }
    }
    return checkedDate(joinDate(days, secs));
}

Variant dateDiff(const Args &a)
{
    const Unit unit = unitOf(a[0]);
    if (a.isNull(1) || a.isNull(2))
        return nullValue();
    const DateParts p = splitDate(toDate(a[1]));
    const DateParts q = splitDate(toDate(a[2]));
    const int firstDay = firstDayOfWeek(a, 3);
    firstWeekOfYear(a, 4);
    long long r = 0;
    switch (unit) {
    case Unit::Year: r = q.year - p.year; break;
    case Unit::Quarter: r = (q.year * 4LL + (q.month - 1) / 3) - (p.year * 4LL + (p.month - 1) / 3); break;
    case Unit::Month: r = (q.year * 12LL + q.month) - (p.year * 12LL + p.month); break;
    case Unit::DayOfYear:
    case Unit::Day: r = q.days - p.days; break;
    case Unit::Weekday: r = (q.days - p.days) / 7; break;
    case Unit::Week: {
        // Calendar weeks: the first days of weeks passed between the two.
        const long long ws = p.days - (dayInWeek(p.weekday, firstDay) - 1);
        const long long we = q.days - (dayInWeek(q.weekday, firstDay) - 1);
        r = (we - ws) / 7;
        break;
    }
    case Unit::Hour:
    case Unit::Minute:
    case Unit::Second: {
        const long long step = unit == Unit::Hour ? 3600 : unit == Unit::Minute ? 60 : 1;
        auto units = [step](long long s) { return s / step - (s % step < 0 ? 1 : 0); };
        r = units(q.seconds()) - units(p.seconds());
        break;
    }
    }
    if (r < INT32_MIN || r > INT32_MAX)
        raise(vbeOverflow);
    return Variant(std::int32_t(r));
}

Variant datePart(const Args &a)
{
    const Unit unit = unitOf(a[0]);
    if (a.isNull(1))
        return nullValue();
    const DateParts p = splitDate(toDate(a[1]));
    const int firstDay = firstDayOfWeek(a, 2);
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
        return makeDate(std::trunc(nowDate()));
    case FTime: {
        const DateParts p = splitDate(nowDate());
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
        if (year >= 0 && year <= 99)
            year += 1900;
        const long long days = serialDay(year, serialPart(a[1]), serialPart(a[2]));
        return checkedDate(double(days));
    }
    case FTimeSerial: {
        if (a.isNull(0) || a.isNull(1) || a.isNull(2))
            raise(vbeInvalidNull);
        const long long t = serialPart(a[0]) * 3600 + serialPart(a[1]) * 60 + serialPart(a[2]);
        const long long days = t / 86400 - (t % 86400 < 0 ? 1 : 0);
        return checkedDate(joinDate(days, t - days * 86400));
    }
    case FDateValue: {
        if (a.isNull(0))
            return nullValue();
        return makeDate(double(splitDate(toDate(a[0])).days));
    }
    case FTimeValue: {
        if (a.isNull(0))
            return nullValue();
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
        return Variant(std::int16_t(dayInWeek(p.weekday, firstDayOfWeek(a, 1))));
    }
    case FWeekdayName: {
        const long day = toLong(a[0]);
        const bool abbreviate = a.has(1) && toBool(a[1]);
        const int first = firstDayOfWeek(a, 2);
        if (day < 1 || day > 7)
            raise(vbeInvalidCall);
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
        raise(vbeInvalidCall);
    }
}

} // namespace orlix::vbscript::builtins
