/*
 * Converts between the language's date doubles and calendar fields, reads date texts, and writes
 * dates through locale patterns. Calendar arithmetic runs on day numbers counted from 1 January
 * 1970 and moved by kEpochShift, so splitDate, daysFromCivil and serialDay share one day count.
 * parseDateText scans a text once, collecting at most three numbers, one month word, one time and
 * one AM or PM mark. assembleDate then picks the order of year, month and day, and validDay checks
 * it. formatDate walks a pattern by runs of one letter, and dateText picks which of the locale's
 * patterns to use.
 */
#include "platform/vbscript/vbsdate.h"

#include "platform/vbscript/vbscase.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

namespace orlix::vbscript {

namespace {

constexpr long long kEpochShift = 25569; // days from 30 December 1899 to 1 January 1970

// Division that rounds toward negative infinity, where C++'s / rounds toward zero: floorDiv(-1,
// 400) is -1, not 0, so years and days before the count's start fall in the right cycle.
long long floorDiv(long long a, long long b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Days from 1 January 1970 to a proleptic Gregorian day, counting the year from 1 March so the
// leap day comes last. era counts 400-year cycles of 146097 days, yoe is the year within the
// cycle, and doy is the day counted from 1 March. 719468 makes 1 January 1970 day 0: y 1969, era
// 4, yoe 369, doy 306, doe 135080, and 4 × 146097 + 135080 − 719468 = 0.
long long daysFromUnixCivil(long long y, long long m, long long d)
{
    // January and February belong to the year before, which starts on 1 March.
    y -= m <= 2;
    const long long era = floorDiv(y, 400);
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromUnixCivil. It finds the 400-year cycle, the year within it (taking off
// the leap days of 4, 100 and 400 years), the day from 1 March, and from that the month and day.
// Day 0 gives doe 135080, yoe 369, doy 306 and mp 10, which is 1 January 1970.
void civilFromUnixDays(long long z, int &year, int &month, int &day)
{
    z += 719468;
    const long long era = floorDiv(z, 146097);
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 fall in the calendar year after the one their March-based year began in.
    year = int(yoe + era * 400 + (month <= 2));
}

// Case-folds a word and drops trailing dots, so "Jan." and "JAN" both compare as "jan".
std::u16string folded(std::u16string_view s)
{
    std::u16string r = foldedCase(s);
    while (!r.empty() && r.back() == '.')
        r.pop_back();
    return r;
}

// ASCII letters, or any code unit from 0xC0 up, so words of other scripts (and any surrogate)
// count as letters and are read as words.
bool isLetter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0xC0;
}

bool isDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

// Lowercase, to compare with folded words; English names are accepted whatever the locale.
const char16_t *const kEnglishMonths[12] = {u"january", u"february", u"march", u"april",
                                            u"may", u"june", u"july", u"august",
                                            u"september", u"october", u"november", u"december"};
const char16_t *const kEnglishDays[7] = {u"sunday", u"monday", u"tuesday", u"wednesday",
                                         u"thursday", u"friday", u"saturday"};

// The month (1-12) a word names, in the locale or in English; 0 when none.
int monthOfWord(const std::u16string &w, const LocaleInfo &locale)
{
    // Each month tries the locale's full and short names before English. An English match is the
    // full name or a prefix of at least three letters, so "sep" and "sept" name September but "ma"
    // names nothing.
    for (int i = 0; i < 12; ++i) {
        if (w == folded(locale.months[std::size_t(i)]) || w == folded(locale.monthsShort[std::size_t(i)]))
            return i + 1;
        const std::u16string english(kEnglishMonths[i]);
        if (w == english || (w.size() >= 3 && english.compare(0, w.size(), w) == 0))
            return i + 1;
    }
    return 0;
}

// Uses the same rules as monthOfWord. The parser accepts such a word and drops it, so the day it
// names is not checked against the date.
bool isDayWord(const std::u16string &w, const LocaleInfo &locale)
{
    for (int i = 0; i < 7; ++i) {
        if (w == folded(locale.days[std::size_t(i)]) || w == folded(locale.daysShort[std::size_t(i)]))
            return true;
        const std::u16string english(kEnglishDays[i]);
        if (w == english || (w.size() >= 3 && english.compare(0, w.size(), w) == 0))
            return true;
    }
    return false;
}

// 0: none, 1: AM, 2: PM
int meridiemOfWord(const std::u16string &w, const LocaleInfo &locale)
{
    // The one-letter forms "a" and "p" are accepted too; an empty locale mark is skipped.
    if (w == u"am" || w == u"a" || (!locale.am.empty() && w == folded(locale.am)))
        return 1;
    if (w == u"pm" || w == u"p" || (!locale.pm.empty() && w == folded(locale.pm)))
        return 2;
    return 0;
}

// A run of digits as read: its value, and how many digits it had, which tells "05" from "2005" and
// a two-digit year from a four-digit one.
struct Number
{
    long value;
    int digits;
};

// Widens a year of at most two digits: 0 to 29 become 2000 to 2029, and 30 to 99 become 1930 to
// 1999. Longer runs stay as written, so "005" is year 5 and fails validDay.
long twoDigitYear(const Number &n)
{
    if (n.digits <= 2 && n.value < 100)
        return n.value < 30 ? 2000 + n.value : 1900 + n.value;
    return n.value;
}

bool validDay(long y, long m, long d)
{
    // Years outside 100 to 9999 fall outside the range of dates. February has 29 days in Gregorian
    // leap years, so 29 February 1900 fails and 29 February 2000 passes.
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= lengths[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Day, month and year from the numbers of a date text (and a month named by
// a word, 0 when none); false when no order the language accepts fits.
bool assembleDate(const std::vector<Number> &n, int namedMonth, LocaleInfo::Order order, long &y,
                  long &m, long &d)
{
    // The local calendar year, for dates that name no year; localtime_r is POSIX.
    const auto currentYear = [] {
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        return long(local.tm_year + 1900);
    };
    // With a month word, one number is the day when it has at most two digits and lies in 1 to 31
    // ("March 15" is the 15th of this year). Otherwise that number is the year and the day is 1:
    // "March 2024", or "March 45", which is 1 March 1945. Of two numbers, the first is the year
    // when it is long or above 31.
    if (namedMonth) {
        m = namedMonth;
        if (n.size() == 1) {
            if (n[0].digits <= 2 && n[0].value >= 1 && n[0].value <= 31) {
                d = n[0].value;
                y = currentYear();
            } else {
                d = 1;
                y = twoDigitYear(n[0]);
            }
        } else if (n.size() == 2) {
            const bool yearFirst = n[0].digits > 2 || n[0].value > 31;
            d = yearFirst ? n[1].value : n[0].value;
            y = twoDigitYear(yearFirst ? n[0] : n[1]);
        } else {
            // A month word with three numbers fits no order.
            return false;
        }
        return validDay(y, m, d);
    }
    if (n.size() == 3) {
        // A first number of three or more digits, or above 31, starts year-month-day order, taken
        // as written.
        if (n[0].digits > 2 || n[0].value > 31) {
            y = n[0].value;
            m = n[1].value;
            d = n[2].value;
            return validDay(y, m, d);
        }
        const long a = n[0].value, b = n[1].value;
        y = twoDigitYear(n[2]);
        // The locale's order first, then the other order of month and day.
        const bool dayFirst = order == LocaleInfo::Order::DMY;
        m = dayFirst ? b : a;
        d = dayFirst ? a : b;
        if (validDay(y, m, d))
            return true;
        // For "13/5/2024" read month first, month 13 fails, so after the swap it reads as 13 May
        // 2024.
        std::swap(m, d);
        return validDay(y, m, d);
    }
    if (n.size() == 2) {
        const long a = n[0].value, b = n[1].value;
        if (n[1].digits > 2 || b > 31) { // month and year
            m = a;
            d = 1;
            y = twoDigitYear(n[1]);
            return validDay(y, m, d);
        }
        if (n[0].digits > 2 || a > 31) { // year and month
            y = a;
            m = b;
            d = 1;
            return validDay(y, m, d);
        }
        // Two short numbers are month and day of the current year, tried in the locale's order
        // first.
        y = currentYear();
        const bool dayFirst = order == LocaleInfo::Order::DMY;
        m = dayFirst ? b : a;
        d = dayFirst ? a : b;
        if (validDay(y, m, d))
            return true;
        std::swap(m, d);
        return validDay(y, m, d);
    }
    // Fewer than two numbers and no month word make no date.
    return false;
}

std::u16string twoDigits(long v)
{
    std::u16string s;
    // The last two decimal digits, zero-padded: 7 gives "07", 2024 gives "24".
    s.push_back(char16_t('0' + (v / 10) % 10));
    s.push_back(char16_t('0' + v % 10));
    return s;
}

std::u16string digitsOf(long v)
{
    // Decimal digits without padding, widened from ASCII.
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

} // namespace

bool dateInRange(double date)
{
    // kFirstDate counts as a date; kEndDate does not.
    return date >= kFirstDate && date < kEndDate;
}

long long daysFromCivil(long long year, int month, int day)
{
    return daysFromUnixCivil(year, month, day) + kEpochShift;
}

long long serialDay(long long year, long long month, long long day)
{
    // The month is normalized by floor division, then the day is added as an offset from the 1st.
    // Month 14 of 2023 becomes February 2024, and month 0 becomes December of the year before. Day
    // 0 is the last day of the previous month, and day 32 spills into the next.
    year += floorDiv(month - 1, 12);
    month = month - 1 - floorDiv(month - 1, 12) * 12 + 1;
    return daysFromCivil(year, int(month), 1) + (day - 1);
}

DateParts splitDate(double date)
{
    DateParts p;
    // The whole part is truncated toward zero and the time read from the fraction's absolute
    // value, matching the encoding where the fraction counts forward even before 1899: -1.25 gives
    // days -1 and 21600 seconds, 6:00.
    double whole = std::trunc(date);
    long long secs = std::llround(std::fabs(date - whole) * 86400.0);
    long long days = (long long)whole;
    // Rounding a fraction just under 1 can reach a whole day, which then carries into the next
    // day.
    if (secs >= 86400) {
        secs -= 86400;
        ++days;
    }
    p.days = days;
    p.hour = int(secs / 3600);
    p.minute = int(secs / 60 % 60);
    p.second = int(secs % 60);
    civilFromUnixDays(days - kEpochShift, p.year, p.month, p.day);
    // % is negative for days before 1899, so 7 is added first. The 6 turns day 0, Saturday 30
    // December 1899, into 7 and day 1 into 1, Sunday.
    p.weekday = int(((days % 7) + 7 + 6) % 7) + 1;
    p.dayOfYear = int(days - daysFromCivil(p.year, 1, 1)) + 1;
    return p;
}

double joinDate(long long days, long long secondsOfDay)
{
    const double fraction = double(secondsOfDay) / 86400.0;
    // Before day 0 the fraction is subtracted, so day -1 at 6:00 gives -1.25, which splitDate
    // reads back the same.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

bool parseDateText(std::u16string_view text, const LocaleInfo &locale, double &out)
{
    std::vector<Number> numbers;
    int namedMonth = 0;
    int meridiem = 0;
    bool haveTime = false;
    long hour = 0, minute = 0, second = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Reads every digit but keeps the value of only the first nine; a run longer than nine digits
    // fails the parse instead of overflowing long.
    auto readNumber = [&](Number &num) {
        num = {0, 0};
        while (i < n && isDigit(text[i])) {
            if (num.digits < 9)
                num.value = num.value * 10 + (text[i] - '0');
            ++num.digits;
            ++i;
        }
        return num.digits > 0 && num.digits <= 9;
    };
    while (i < n) {
        const char16_t c = text[i];
        // Separators carry no meaning: "2024-03-05", "2024/3/5" and "5. March 2024" read alike.
        if (c == ' ' || c == '\t' || c == ',' || c == '/' || c == '-' || c == '.') {
            ++i;
            continue;
        }
        if (isDigit(c)) {
            Number num;
            if (!readNumber(num))
                return false;
            if (i < n && text[i] == ':') {
                // A time: h:mm[:ss]
                if (haveTime)
                    return false;
                // Only one time is allowed per text. Hour, minutes and seconds are range-checked
                // only after the whole text is read, when AM or PM is known.
                haveTime = true;
                hour = num.value;
                ++i;
                Number mm;
                if (!readNumber(mm))
                    return false;
                minute = mm.value;
                if (i < n && text[i] == ':') {
                    ++i;
                    Number ss;
                    if (!readNumber(ss))
                        return false;
                    second = ss.value;
                }
                continue;
            }
            // "3 PM": an hour alone before AM or PM.
            std::size_t j = i;
            // Looks past spaces at the next letter run without consuming it. If that run is AM or
            // PM, the number becomes the hour, and the word is read on a later pass as the mark,
            // which needs haveTime to be set already.
            while (j < n && text[j] == ' ')
                ++j;
            std::size_t k = j;
            while (k < n && isLetter(text[k]))
                ++k;
            if (k > j && !haveTime && meridiemOfWord(folded(text.substr(j, k - j)), locale)) {
                haveTime = true;
                hour = num.value;
                continue;
            }
            // A fourth date number fails the text.
            if (numbers.size() >= 3)
                return false;
            numbers.push_back(num);
            continue;
        }
        if (isLetter(c)) {
            std::size_t j = i;
            // Dots belong to a word, so abbreviations such as "Sept." are read whole; folded then
            // drops the trailing dots.
            while (j < n && (isLetter(text[j]) || text[j] == '.'))
                ++j;
            const std::u16string w = folded(text.substr(i, j - i));
            i = j;
            // AM or PM counts only after a time and only once.
            if (const int m = meridiemOfWord(w, locale)) {
                if (!haveTime || meridiem)
                    return false;
                meridiem = m;
                continue;
            }
            if (const int m = monthOfWord(w, locale)) {
                if (namedMonth)
                    return false;
                namedMonth = m;
                continue;
            }
            // Weekday names are skipped. Any other word, or any other character such as a lone
            // colon, makes the text no date.
            if (isDayWord(w, locale))
                continue;
            return false;
        }
        return false;
    }
    if (haveTime) {
        // With a mark the hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12, and 3 PM becomes
        // 15.
        if (meridiem) {
            if (hour < 1 || hour > 12)
                return false;
            hour = hour % 12 + (meridiem == 2 ? 12 : 0);
        }
        if (hour > 23 || minute > 59 || second > 59)
            return false;
    }
    const long long secs = hour * 3600 + minute * 60 + second;
    // A time alone lands on day 0, 30 December 1899; a text with nothing in it fails.
    if (numbers.empty() && !namedMonth) {
        if (!haveTime)
            return false;
        out = joinDate(0, secs);
        return true;
    }
    long y = 0, m = 0, d = 0;
    if (!assembleDate(numbers, namedMonth, locale.order, y, m, d))
        return false;
    out = joinDate(daysFromCivil(y, int(m), int(d)), secs);
    return dateInRange(out);
}

bool parseDateLiteral(std::u16string_view text, double &out)
{
    // Literals are read as the United States writes dates.
    LocaleInfo us;
    // Only the order and the marks are set; the other fields keep LocaleInfo's defaults.
    us.order = LocaleInfo::Order::MDY;
    us.am = u"AM";
    us.pm = u"PM";
    return parseDateText(text, us, out);
}

std::u16string formatDate(double date, std::u16string_view pattern, const LocaleInfo &locale)
{
    const DateParts p = splitDate(date);
    std::u16string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char16_t c = pattern[i];
        // Quoted text is copied as is. '' writes one quote, and a quote left open runs to the
        // pattern's end.
        if (c == '\'') {
            const std::size_t end = pattern.find('\'', i + 1);
            if (end == i + 1)
                out.push_back('\'');
            else
                out.append(pattern.substr(i + 1, (end == std::u16string_view::npos ? pattern.size() : end) - i - 1));
            i = end == std::u16string_view::npos ? pattern.size() : end + 1;
            continue;
        }
        // A run of one letter picks the field's form: with "dd/MM/yyyy", 5 March 2024 is written
        // "05/03/2024".
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        switch (c) {
        // d and dd are the day's number; ddd and longer are the weekday's short and full names,
        // indexed from Sunday.
        case 'd':
            if (run == 1)
                out += digitsOf(p.day);
            else if (run == 2)
                out += twoDigits(p.day);
            else if (run == 3)
                out += locale.daysShort[std::size_t(p.weekday - 1)];
            else
                out += locale.days[std::size_t(p.weekday - 1)];
            break;
        case 'M':
            if (run == 1)
                out += digitsOf(p.month);
            else if (run == 2)
                out += twoDigits(p.month);
            else if (run == 3)
                out += locale.monthsShort[std::size_t(p.month - 1)];
            else
                out += locale.months[std::size_t(p.month - 1)];
            break;
        case 'y':
            // y and yy write the year's last two digits (2005 gives "5" and "05"). Three or more
            // letters write the whole year padded to four digits, so year 100 is "0100".
            if (run <= 2)
                out += run == 1 ? digitsOf(p.year % 100) : twoDigits(p.year % 100);
            else {
                std::u16string y = digitsOf(p.year);
                while (y.size() < 4)
                    y.insert(y.begin(), u'0');
                out += y;
            }
            break;
        case 'h':
        case 'H': {
            // h is the 12-hour clock, where hours 0 and 12 both read 12; H is the 24-hour clock.
            const int h = c == 'h' ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
            out += run == 1 ? digitsOf(h) : twoDigits(h);
            break;
        }
        // Lowercase m is minutes, capital M is months.
        case 'm':
            out += run == 1 ? digitsOf(p.minute) : twoDigits(p.minute);
            break;
        case 's':
            out += run == 1 ? digitsOf(p.second) : twoDigits(p.second);
            break;
        case 't': {
            // t writes the first character of the locale's AM or PM mark, tt the whole mark.
            const std::u16string &mark = p.hour < 12 ? locale.am : locale.pm;
            out += run == 1 ? mark.substr(0, 1) : mark;
            break;
        }
        default:
            // Any other character is copied with its whole run.
            out.append(run, c);
            break;
        }
        i += run;
    }
    return out;
}

std::u16string dateText(double date, const LocaleInfo &locale)
{
    const DateParts p = splitDate(date);
    if (p.days == 0)
        return formatDate(date, locale.longTime, locale);
    if (p.hour == 0 && p.minute == 0 && p.second == 0)
        return formatDate(date, locale.shortDate, locale);
    return formatDate(date, locale.shortDate, locale) + u' ' + formatDate(date, locale.longTime, locale);
}

double nowDate()
{
    // The clock's local time, through POSIX localtime_r; fractions of a second are dropped.
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return joinDate(daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                    local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

} // namespace orlix::vbscript
