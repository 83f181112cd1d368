#include "controls/physunits.h"

#include "common/numeric.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

int UnitPrefixToListBoxIndex(int e)
{
    return (e + 27) / 3;
}

int ListBoxIndexToUnitPrefix(int i)
{
    return 3 * i - 27;
}

double PrefixToFactor(TPrefix p)
{
    if (p > tpXENNA || p == tpUNITY)
        return 1.0;
    return std::pow(10.0, 3 * (int(p) - int(tpUNITY)));
}

TPrefix GetPrefixFromValue(double v)
{
    const double a = std::fabs(v);
    if (!(a > 1e-30)) // NaN reads as zero too
        return tpZERO;
    // Exact powers of ten: a product of steps would miss 1000 by a rounding.
    for (int p = tpXENNO; p < tpXENNA; ++p)
        if (a < std::pow(10.0, -24 + 3 * p))
            return TPrefix(p);
    return tpXENNA;
}

TimeInUnit AbsoluteTimeToTimePrefix(std::int64_t t)
{
    if (t == 0)
        return {0, 3};
    const double d = double(t), a = std::fabs(d);
    if (a > 3.6e12)
        return {d / 3.6e12, 5};
    if (a > 6e10)
        return {d / 6e10, 4};
    if (a > 1e9)
        return {d / 1e9, 3};
    if (a > 1e6)
        return {d / 1e6, 2};
    if (a > 1000)
        return {d / 1000, 1};
    return {d, 0};
}

double ListBoxIndexToTimePrefix(int i)
{
    switch (i) {
    case 1:
        return 1e3;
    case 2:
        return 1e6;
    case 3:
        return 1e9;
    case 4:
        return 6e10;
    case 5:
        return 3.6e12;
    default:
        return 1;
    }
}

QStringList PhysUnitListItems(const QString &u)
{
    static const char *const prefixes[19] = {"x", "y", "z", "a", "f", "p", "n", "\u00b5", "m", "",
                                             "k", "M", "G", "T", "P", "E", "Z", "Y",      "X"};
    QStringList items;
    for (const char *p : prefixes)
        items << QString::fromUtf8(p) + u;
    return items;
}

QStringList TimeUnitListItems()
{
    return {QStringLiteral("ns"), QStringLiteral("\u00b5s"), QStringLiteral("ms"),
            QStringLiteral("s"),  QStringLiteral("min"),     QStringLiteral("hr")};
}

std::optional<double> ParseTypedNumber(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    double v = QLocale().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QLocale NumberLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString FormatG83(double value)
{
    return QStringLiteral("%1").arg(NumberLocale().toString(value, 'g', 3), 8);
}

std::int32_t ClipRaw(const PhysUnitScale &s, std::int32_t raw)
{
    return s.clip12Bits ? std::clamp(raw, -2048, 2047) : raw;
}

double RawToPhysicalValue(const PhysUnitScale &s, std::int32_t raw)
{
    const double x = s.clip12Bits ? ClipRaw(s, raw) / 2048.0 : raw / 32768.0;
    return std::pow(10.0, s.prefix) * (s.physOffset + s.convFactor * x);
}

std::optional<std::int32_t> PhysicalValueToRaw(const PhysUnitScale &s, double value)
{
    if (s.convFactor == 0 || !std::isfinite(s.convFactor) || !std::isfinite(value))
        return std::nullopt;
    const double full = s.clip12Bits ? 2048.0 : 32768.0;
    double raw = (value / std::pow(10.0, s.prefix) - s.physOffset) * full / s.convFactor;
    if (!std::isfinite(raw))
        return std::nullopt;
    raw = std::clamp(raw, -full, full - 1);
    return std::int32_t(Round(raw));
}

std::int32_t TimeToSampleIndexNs(std::int64_t t, std::int64_t timePerPoint, std::int64_t timeStamp)
{
    const std::int64_t tpp = std::max<std::int64_t>(timePerPoint, 1);
    const std::int64_t q = t / tpp;
    std::int64_t n = 0;
    if (__builtin_sub_overflow(q, timeStamp, &n))
        n = timeStamp > 0 ? std::numeric_limits<std::int64_t>::min()
                          : std::numeric_limits<std::int64_t>::max();
    return std::int32_t(std::clamp<std::int64_t>(n, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

std::int64_t SampleIndexToTimeNs(std::int32_t n, std::int64_t timePerPoint, std::int64_t timeStamp)
{
    const std::int64_t tpp = std::max<std::int64_t>(timePerPoint, 1);
    std::int64_t sum = 0, product = 0;
    if (__builtin_add_overflow(timeStamp, std::int64_t(n), &sum) ||
        __builtin_mul_overflow(sum, tpp, &product))
        return (sum < 0) != (tpp < 0) ? std::numeric_limits<std::int64_t>::min()
                                      : std::numeric_limits<std::int64_t>::max();
    return product;
}

std::optional<std::int64_t> TypedTimeToNs(double value, int unitIndex)
{
    const double ns = value * ListBoxIndexToTimePrefix(unitIndex);
    // 2^63 itself does not fit; everything below it does.
    if (!std::isfinite(ns) || std::fabs(ns) >= 9.2233720368547758e18)
        return std::nullopt;
    return Round(ns);
}
