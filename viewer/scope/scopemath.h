#pragma once
// The oscilloscope's arithmetic, apart from its window: time bases and sweep
// sizes, frames and sample offsets, the split of the scope area into panels,
// the per-column highest and lowest sample of a trace, autoscale, the zoom
// steps, the panel's raw/pixel/track conversions and the texts of times,
// values and divisions. TScope only wires these up.

#include "common/jov21.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace scopemath {

// Both axes zoom by these factors.
inline constexpr std::array<int, 10> ZoomTable{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
// The time bases of the list's items 0 .. 10 (seconds) and the items' texts;
// item 11 is "Frames".
inline constexpr std::array<double, 11> TimeBaseTable{0.2, 0.5, 1, 2, 5, 10, 30, 60, 120, 300, 600};
inline constexpr int FramesItem = 11;
QStringList TimeBaseItems();
// A sweep holds at least this many samples.
inline constexpr std::int32_t MinSweepSize = 2;

// The analog timing of a document: sampling frequency f (Hz), frame duration d (s).
struct Timing
{
    double f = 0;
    double d = 0;
    // f and d are both positive and finite: frames can be counted.
    bool framed() const;
};

// Round(offset / f / d); 0 when the timing has no frames.
std::int32_t FrameIndexOf(std::int32_t offset, const Timing &t);
// Round(S / f / d); 0 when the timing has no frames.
std::int32_t FrameCountOf(std::int32_t sampleCount, const Timing &t);
// Round(frame x d x f); none when the timing has no frames or it leaves 32 bits.
std::optional<std::int32_t> OffsetOfFrame(std::int32_t frame, const Timing &t);
// Round(seconds x f), at least MinSweepSize; none when it is not finite or
// does not fit 32 bits.
std::optional<std::int32_t> SweepSizeOf(double seconds, double f);

// The time-base item and sweep a document's analog time base T gives: T >= 0
// picks the table entry equal to T (entry 0 when none); T < 0 counts -T frames.
struct InitialTimeBase
{
    int item = 0;
    std::int32_t sweepSize = MinSweepSize;
    bool frames = false;
    double frameCount = 0; // -T for a frame time base
};
InitialTimeBase InitialTimeBaseOf(double T, const Timing &t);

// Rows (top, bottom, inclusive) of n panels splitting rows top .. bottom:
// h div n each, the last takes the rest.
struct Rows
{
    int top = 0, bottom = -1;
    int height() const { return bottom - top + 1; }
};
std::vector<Rows> SplitPanels(int top, int bottom, int n);

// One column of a trace: its highest and lowest raw sample.
struct MinMax
{
    std::int16_t max = 0, min = 0;
};
// The highest and lowest sample of W columns over n samples in view:
// column c covers MulDiv(c, n - 1, W - 1) .. MulDiv(c + 1, n - 1, W - 1) - 1,
// at least its first sample, cut at sweepLength. Columns past the data are
// left alone; first and last filled column are returned (-1 when none).
struct Filled
{
    int first = -1, last = -1;
    bool any() const { return first >= 0; }
};
Filled DecimateColumns(const std::int16_t *sweep, std::int32_t sweepLength,
                       std::int32_t samplesInView, int W, MinMax *columns);

// Autoscale from the highest and lowest sample: each end moves out by a tenth
// of its own size, the extent is at least 100 and the view inside 16 bits.
struct YScale
{
    std::int32_t yTop = 32767;
    std::int32_t YExtent = 65535;
};
YScale Autoscale(std::int32_t highest, std::int32_t lowest);
// One step of "Increase"/"Decrease Y-Magnification" about the view's centre;
// none past the ends of the zoom table.
std::optional<YScale> YZoomIn(const YScale &s);
std::optional<YScale> YZoomOut(const YScale &s);

// A panel's conversions (H: its height in rows less one; M: the track bar's maximum).
std::int32_t RawToPixel(std::int32_t v, const YScale &s, int H);
std::int32_t PixelToRaw(int p, const YScale &s, int H);
std::int32_t RawToTrackPos(std::int32_t v, const YScale &s, int M);
std::int32_t TrackPosToRaw(int t, const YScale &s, int M);

// The sample under a column of the scope area.
std::int32_t ScreenXToSample(int column, std::int32_t samplesInView, int bitmapWidth,
                             std::int32_t xOffset);

// "%.2f ms" below a second, else "%.3f s"; the user's decimal separator.
QString FormatTime(std::int64_t samples, double f);
// The physical value of a raw sample and its text "%3.2f " + prefix + unit.
double RawToPhysical(std::int32_t raw, double inputRange, double convFactor, double offset);
QString FormatValue(std::int32_t raw, double inputRange, double convFactor, double offset,
                    TPrefix prefix, const QString &unit);
// The label under the scope: per-division time or frames.
QString TimePerDivText(std::int32_t samplesInView, const Timing &t, int xdivisionCount,
                       bool frames);

} // namespace scopemath
