#pragma once
// Dates as the language keeps them: a double counting days since
// 30 December 1899, the time of day as the fraction. Before that day the
// whole part counts back and the fraction still counts forward from
// midnight (-1.25 is 29 December 1899, 6:00). Dates run from 1 January 100
// to 31 December 9999; times are kept to the second.

#include "platform/vbscript/vbslocale.h"

#include <string>

namespace orlix::vbscript {

inline constexpr double kFirstDate = -657434.0; // 1 January 100
inline constexpr double kEndDate = 2958466.0;   // 1 January 10000 (excluded)

struct DateParts
{
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
    long long days = 0;  // of the date, since 30 December 1899
    int weekday = 7;     // vbSunday = 1 ... vbSaturday = 7
    int dayOfYear = 364;
    long long seconds() const { return days * 86400 + hour * 3600 + minute * 60 + second; }
};

bool dateInRange(double date);
// Days since 30 December 1899 of a day of the proleptic Gregorian calendar.
long long daysFromCivil(long long year, int month, int day);
// A date split into its fields, rounded to the second.
DateParts splitDate(double date);
// The date of a day number and the seconds since its midnight.
double joinDate(long long days, long long secondsOfDay);
// The day of a year, month and day that may lie outside their ranges
// (month 14 is February of the next year, day 0 the last of the month before).
long long serialDay(long long year, long long month, long long day);

// A date text as the locale writes it, or one of the orders the language
// accepts (ISO year first, month names); false when it is no date.
bool parseDateText(std::u16string_view text, const LocaleInfo &locale, double &out);
// The text between # and # of a date literal: month before day, whatever the locale.
bool parseDateLiteral(std::u16string_view text, double &out);

// A date through a pattern of the locale's letters (see LocaleInfo).
std::u16string formatDate(double date, std::u16string_view pattern, const LocaleInfo &locale);
// The general text: the short date and the long time, the date alone when
// the time is midnight, the time alone on 30 December 1899.
std::u16string dateText(double date, const LocaleInfo &locale);

// The clock's local date and time, to the second.
double nowDate();

} // namespace orlix::vbscript
