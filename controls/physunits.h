#pragma once
// The arithmetic of the physical-unit and time edits: SI prefixes and their
// unit-list indexes, time units, and the conversions between a raw value or a
// sample index and what the edits show. No widget here; TPhysUnitEdit and
// TTimeEdit only wire these to their text and unit list.

#include "common/jov21.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Power of ten -> unit-list index and back: (e + 27) div 3, 3i - 27.
int UnitPrefixToListBoxIndex(int e);
int ListBoxIndexToUnitPrefix(int i);
// 10^(3 x (ordinal - 9)) for xenno ... xenna; 1 for unity, zero and none.
double PrefixToFactor(TPrefix p);
// The prefix that shows |v| with 1 to 999 before the decimal point.
TPrefix GetPrefixFromValue(double v);
// A time in ns as a value in the best unit and that unit's list index.
struct TimeInUnit
{
    double value = 0;
    int index = 3;
};
TimeInUnit AbsoluteTimeToTimePrefix(std::int64_t t);
// Nanoseconds per unit of time-list index i (1 for any unknown index).
double ListBoxIndexToTimePrefix(int i);

// The 19 items of the physical unit list for base unit u, and the 6 time units.
QStringList PhysUnitListItems(const QString &u);
QStringList TimeUnitListItems();

// A real number typed by the user, in the user's or the C format; none for
// anything else (empty, not a number, not finite).
std::optional<double> ParseTypedNumber(const QString &text);
// The user's number format without group separators.
QLocale NumberLocale();
// Format("%8.3g"): three significant digits right-aligned in eight characters.
QString FormatG83(double value);

// What a raw value shows in a physical-unit edit.
struct PhysUnitScale
{
    double convFactor = 1.0; // physical value per full scale, in prefixed units
    double physOffset = 0.0; // in prefixed units
    int prefix = 0;          // power of ten of convFactor and physOffset
    bool clip12Bits = true;  // 12-bit raw values, else 16-bit
};
// Limits raw to the scale's range when 12-bit.
std::int32_t ClipRaw(const PhysUnitScale &s, std::int32_t raw);
// The value in base units.
double RawToPhysicalValue(const PhysUnitScale &s, std::int32_t raw);
// The raw value of a value in base units, limited to the raw range; none when
// the factor is 0 or not finite, or the value is not finite.
std::optional<std::int32_t> PhysicalValueToRaw(const PhysUnitScale &s, double value);

// The sample index of a time in ns: t div timePerPoint - timeStamp, saturated
// to 32 bits (timePerPoint is at least 1).
std::int32_t TimeToSampleIndexNs(std::int64_t t, std::int64_t timePerPoint, std::int64_t timeStamp);
// The time in ns of a sample index, saturated to 64 bits.
std::int64_t SampleIndexToTimeNs(std::int32_t n, std::int64_t timePerPoint, std::int64_t timeStamp);
// A typed time (value in the unit of list index) in whole ns; none beyond 64-bit ns.
std::optional<std::int64_t> TypedTimeToNs(double value, int unitIndex);
