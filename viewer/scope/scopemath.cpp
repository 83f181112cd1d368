/*
 * Holds the oscilloscope's arithmetic as free functions with no shared state: conversions between
 * seconds, samples and frames, each rounded and checked against the 32-bit range, the split of
 * rows into panels, the reduction of a sweep to one highest and lowest sample per pixel column,
 * autoscale and zoom steps for the vertical view, the raw, pixel and track mappings, and the
 * texts. Results that may not exist come back as std::optional, and the caller passes in every
 * value a function needs.
 */
#include "viewer/scope/scopemath.h"

#include "common/numeric.h"
#include "controls/physunits.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace scopemath {

namespace {

constexpr double Int32Max = double(std::numeric_limits<std::int32_t>::max());
constexpr double Int32Min = double(std::numeric_limits<std::int32_t>::min());

// Gives none for NaN, infinities and rounded values outside the int32 range, so callers can tell
// an unusable time or size from a real one; 3e9, for example, gives none.
std::optional<std::int32_t> toInt32(double x)
{
    if (!std::isfinite(x))
        return std::nullopt;
    const std::int64_t r = Round(x);
    if (r < Int32Min || r > Int32Max)
        return std::nullopt;
    return std::int32_t(r);
}

// a x b / c rounded to the nearest, halves away from zero; 64-bit throughout.
std::int64_t mulDiv64(std::int64_t a, std::int64_t b, std::int64_t c)
{
    // The quotient truncates toward zero, and a remainder of at least half the divisor moves it
    // one step further from zero: 7 x 1 / 2 gives q = 3, r = 1, so 4; -7 x 1 / 2 gives q = -3, r =
    // -1, so -4.
    const std::int64_t p = a * b;
    const std::int64_t q = p / c, r = p % c;
    if (2 * (r < 0 ? -r : r) >= (c < 0 ? -c : c))
        return q + (((p < 0) != (c < 0)) ? -1 : 1);
    return q;
}

// Eight 16-bit lanes: the compiler keeps them in one vector register on
// every target it supports.
using Lanes = std::int16_t __attribute__((vector_size(16)));

// The highest and lowest of count >= 1 samples.
MinMax minMaxOf(const std::int16_t *p, std::int64_t count)
{
    // Both ends start from the first sample, which is why count must be at least 1.
    std::int16_t hi = p[0], lo = p[0];
    std::int64_t k = 0;
    // The vector path needs two full vectors to seed from, so every lane starts from a real sample
    // and no sentinel is needed. The loop takes 16 samples a step and leaves the rest to the
    // scalar loop: for count 40 the vectors cover 0 .. 31 and the scalar loop 32 .. 39.
    if (count >= 32) {
        Lanes h1, h2;
        std::memcpy(&h1, p, sizeof h1);
        std::memcpy(&h2, p + 8, sizeof h2);
        Lanes l1 = h1, l2 = h2;
        for (; k + 16 <= count; k += 16) {
            Lanes a, b;
            std::memcpy(&a, p + k, sizeof a);
            std::memcpy(&b, p + k + 8, sizeof b);
            // The vector comparison selects lane by lane, giving eight maxima and minima at once.
            h1 = h1 > a ? h1 : a;
            l1 = l1 < a ? l1 : a;
            h2 = h2 > b ? h2 : b;
            l2 = l2 < b ? l2 : b;
        }
        // Folds the sixteen lane results into the scalar ends.
        for (int m = 0; m < 8; ++m) {
            hi = std::max({hi, h1[m], h2[m]});
            lo = std::min({lo, l1[m], l2[m]});
        }
    }
    for (; k < count; ++k) {
        hi = std::max(hi, p[k]);
        lo = std::min(lo, p[k]);
    }
    return {hi, lo};
}

QString fixed2(double v)
{
    return NumberLocale().toString(v, 'f', 2);
}

} // namespace

// The texts follow TimeBaseTable entry for entry, with "Frames" last at index FramesItem.
QStringList TimeBaseItems()
{
    return {QStringLiteral("200 ms"), QStringLiteral("500 ms"), QStringLiteral("1 s"),
            QStringLiteral("2 s"),    QStringLiteral("5 s"),    QStringLiteral("10 s"),
            QStringLiteral("30 s"),   QStringLiteral("1 min"),  QStringLiteral("2 min"),
            QStringLiteral("5 min"),  QStringLiteral("10 min"), QStringLiteral("Frames")};
}

bool Timing::framed() const
{
    // NaN fails every comparison, so a NaN f or d counts as having no frames.
    return std::isfinite(f) && std::isfinite(d) && f > 0 && d > 0;
}

std::int32_t FrameIndexOf(std::int32_t offset, const Timing &t)
{
    // Example: f = 1000 Hz, d = 0.5 s and offset 1500 give frame 3; a result outside 32 bits also
    // gives 0.
    return t.framed() ? toInt32(offset / t.f / t.d).value_or(0) : 0;
}

std::int32_t FrameCountOf(std::int32_t sampleCount, const Timing &t)
{
    return t.framed() ? toInt32(sampleCount / t.f / t.d).value_or(0) : 0;
}

std::optional<std::int32_t> OffsetOfFrame(std::int32_t frame, const Timing &t)
{
    if (!t.framed())
        return std::nullopt;
    // The product is taken in double before rounding, so a large frame number cannot overflow int;
    // frame 3 at the timing above gives offset 1500.
    return toInt32(frame * t.d * t.f);
}

std::optional<std::int32_t> SweepSizeOf(double seconds, double f)
{
    const auto n = toInt32(seconds * f);
    if (!n)
        return std::nullopt;
    // Small and negative products are raised to the floor: 0.2 s at 5 Hz gives 1, returned as 2.
    return std::max(*n, MinSweepSize);
}

InitialTimeBase InitialTimeBaseOf(double T, const Timing &t)
{
    InitialTimeBase r;
    // A negative T asks for -T frames, a sweep of -T x d seconds: T = -4 with d = 0.5 s and f =
    // 1000 Hz gives 2000 samples; a size that does not fit falls back to MinSweepSize.
    if (std::isfinite(T) && T < 0) {
        r.item = FramesItem;
        r.frames = true;
        r.frameCount = -T;
        r.sweepSize = SweepSizeOf(-T * t.d, t.f).value_or(MinSweepSize);
        return r;
    }
    // The lookup needs an exact match; any other value, NaN included, falls to item 0 (0.2 s).
    const auto *it = std::find(TimeBaseTable.begin(), TimeBaseTable.end(), T);
    r.item = it == TimeBaseTable.end() ? 0 : int(it - TimeBaseTable.begin());
    r.sweepSize = SweepSizeOf(TimeBaseTable[std::size_t(r.item)], t.f).value_or(MinSweepSize);
    return r;
}

std::vector<Rows> SplitPanels(int top, int bottom, int n)
{
    std::vector<Rows> rows;
    if (n <= 0)
        return rows;
    // Example: rows 0 .. 99 in three panels give 33 rows each, 0 .. 32 and 33 .. 65, while the
    // last takes 66 .. 99. With fewer rows than panels each is 0, so all but the last panel get an
    // empty range.
    const int h = bottom - top + 1;
    const int each = h / n;
    int y = top;
    for (int k = 0; k < n; ++k) {
        const int last = k == n - 1 ? bottom : y + each - 1;
        rows.push_back({y, last});
        y = last + 1;
    }
    return rows;
}

Filled DecimateColumns(const std::int16_t *sweep, std::int32_t sweepLength,
                       std::int32_t samplesInView, int W, MinMax *columns)
{
    Filled filled;
    if (sweepLength <= 0 || samplesInView <= 0 || W <= 0)
        return filled;
    const std::int64_t n1 = samplesInView - 1;
    // With one column, w1 = 1 keeps the divisor nonzero.
    const std::int64_t w1 = std::max(W - 1, 1);
    for (int c = 0; c < W; ++c) {
        // Example: 1000 samples in view over 500 columns: column 0 covers samples 0 .. 1, and
        // column 499 starts at 999 with its end cut at the sweep's last sample.
        const std::int64_t i = mulDiv64(c, n1, w1);
        std::int64_t j = mulDiv64(c + 1, n1, w1) - 1;
        if (j >= sweepLength)
            j = sweepLength - 1;
        // With fewer samples in view than columns, neighbouring columns can start on the same
        // sample; each still takes that one sample.
        if (j < i)
            j = i;
        // i never decreases as c grows, so columns whose first sample lies past the sweep come
        // after every filled one and are skipped without being touched.
        if (i < 0 || i >= sweepLength)
            continue;
        columns[c] = minMaxOf(sweep + i, j - i + 1);
        if (filled.first < 0)
            filled.first = c;
        filled.last = c;
    }
    return filled;
}

YScale Autoscale(std::int32_t highest, std::int32_t lowest)
{
    if (highest < lowest)
        std::swap(highest, lowest);
    // Each end moves away from the other by a tenth of its own size.
    std::int32_t top = MulDiv(highest, highest >= 0 ? 110 : 90, 100);
    std::int32_t bottom = MulDiv(lowest, lowest >= 0 ? 90 : 110, 100);
    top = std::min(top, 32767);
    bottom = std::max(bottom, -32768);
    // Example: highest 20 and lowest 10 give 22 and 9, an extent of 14; the centre 15 then gives
    // top 65 and bottom -34, exactly 100. The clamp's lower bound keeps bottom at or above -32768.
    if (top - bottom + 1 < 100) {
        const std::int32_t centre = bottom + (top - bottom) / 2;
        top = std::clamp(centre + 50, -32768 + 99, 32767);
        bottom = top - 99;
    }
    return {top, top - bottom + 1};
}

std::optional<YScale> YZoomIn(const YScale &s)
{
    // Takes the first factor whose extent 65536 / z is below the current one and keeps the centre:
    // from the default 32767 / 65535 it picks z = 2, extent 32768 and top 16384.
    for (int z : ZoomTable)
        if (65536 / z < s.YExtent) {
            const std::int32_t e = 65536 / z;
            return YScale{s.yTop + e / 2 - s.YExtent / 2, e};
        }
    return std::nullopt;
}

std::optional<YScale> YZoomOut(const YScale &s)
{
    // Walks the factors from the largest and takes the first extent above the current one; from
    // the default extent 65535 this is z = 1, extent 65536.
    for (auto it = ZoomTable.rbegin(); it != ZoomTable.rend(); ++it)
        if (s.YExtent < 65536 / *it) {
            const std::int32_t e = 65536 / *it;
            return YScale{s.yTop + e / 2 - s.YExtent / 2, e};
        }
    return std::nullopt;
}

std::int32_t RawToPixel(std::int32_t v, const YScale &s, int H)
{
    // yTop maps to row 0 and yTop - (YExtent - 1) to row H; with yTop 100, extent 201 and H 200,
    // raw 0 lands on row 100.
    return MulDiv(s.yTop - v, H, s.YExtent - 1);
}

std::int32_t PixelToRaw(int p, const YScale &s, int H)
{
    return s.yTop - MulDiv(p, s.YExtent - 1, H);
}

std::int32_t RawToTrackPos(std::int32_t v, const YScale &s, int M)
{
    // Counts from the bottom: the view's lowest value yTop - YExtent + 1 gives 0 and yTop gives M,
    // the reverse of the pixel rows.
    return MulDiv(v + s.YExtent - s.yTop - 1, M, s.YExtent - 1);
}

std::int32_t TrackPosToRaw(int t, const YScale &s, int M)
{
    return s.yTop + MulDiv(t, s.YExtent - 1, M) - s.YExtent + 1;
}

std::int32_t ScreenXToSample(int column, std::int32_t samplesInView, int bitmapWidth,
                             std::int32_t xOffset)
{
    // Below two columns there is no span to divide, so the offset itself is returned.
    if (bitmapWidth < 2)
        return xOffset;
    // Column 0 gives xOffset and the last column xOffset + samplesInView - 1.
    const std::int64_t s =
        mulDiv64(column, std::int64_t(samplesInView) - 1, bitmapWidth - 1) + xOffset;
    return std::int32_t(std::clamp<std::int64_t>(s, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

QString FormatTime(std::int64_t samples, double f)
{
    const double t = std::isfinite(f) && f > 0 ? double(samples) / f : 0.0;
    // Example at 1000 Hz: 250 samples give "250.00 ms", 1500 give "1.500 s"; a frequency that is
    // not positive and finite gives 0.
    if (std::fabs(t) < 1)
        return fixed2(t * 1000) + QStringLiteral(" ms");
    return NumberLocale().toString(t, 'f', 3) + QStringLiteral(" s");
}

double RawToPhysical(std::int32_t raw, double inputRange, double convFactor, double offset)
{
    // A raw value of 16384 with input range 10 and factor 1 gives 5 plus the offset.
    return inputRange * convFactor * raw / 32768.0 + offset;
}

QString FormatValue(std::int32_t raw, double inputRange, double convFactor, double offset,
                    TPrefix prefix, const QString &unit)
{
    return fixed2(RawToPhysical(raw, inputRange, convFactor, offset)) + QLatin1Char(' ') +
           PrefixToString(prefix) + unit;
}

QString TimePerDivText(std::int32_t samplesInView, const Timing &t, int xdivisionCount, bool frames)
{
    const int div = std::max(xdivisionCount, 1);
    if (frames)
        return fixed2(t.framed() ? samplesInView / t.f / t.d / div : 0.0) +
               QStringLiteral(" frames per div");
    // Exactly one second per division is not above 1, so it shows in ms: 10000 samples at 1000 Hz
    // over 10 divisions give "1000.00 ms per div".
    const double x = std::isfinite(t.f) && t.f > 0 ? samplesInView / t.f / div : 0.0;
    if (x > 60)
        return fixed2(x / 60) + QStringLiteral(" min per div");
    if (x > 1)
        return fixed2(x) + QStringLiteral(" s per div");
    return fixed2(x * 1000) + QStringLiteral(" ms per div");
}

} // namespace scopemath
