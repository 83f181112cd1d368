/*
 * Builds the data a ROI plot window is created from, either a ROI's average over a frame range or
 * the pixel samples along a line, and keeps the process-wide plot and area-statistics handlers.
 * Each handler lives in a function-local static, so it exists from its first use, and a later Set
 * call replaces whatever was stored before.
 */
#include "viewer/roiplot/roiplotdata.h"

#include "common/numeric.h"
#include "datafile/tjovfile.h"
#include "datafile/troilist.h"

#include <cstdlib>
#include <utility>

namespace ROIPlots {

namespace {
PlotHandler &plotSlot()
{
    static PlotHandler handler;
    return handler;
}
AreaStatsHandler &statsSlot()
{
    static AreaStatsHandler handler;
    return handler;
}
} // namespace

TROIPlotData TimeCourse(TJovFile &doc, const TROIList &list, int roiIndex, int from, int to,
                        const QString &viewerCaption)
{
    TROIPlotData plot;
    const TSimpleROI *roi = list.GetROIs(roiIndex);
    if (doc.IsFPFile()) {
        plot.PlotType = ptFPROI;
        // Without a ROI at roiIndex, channel 0's range is used; a channel outside
        // 0..ScanningChCount-1 leaves the range at 0..0.
        const int ch = roi ? roi->Channel() : 0;
        if (ch >= 0 && ch < ScanningChCount) {
            plot.minFPValue = doc.Properties().minFPValues[std::size_t(ch)];
            plot.maxFPValue = doc.Properties().maxFPValues[std::size_t(ch)];
        }
    }
    plot.roiIndex = roiIndex;
    plot.maxYValue = doc.ChMaxPixelValues();
    plot.frameRate = doc.FrameDuration();
    plot.fromFrame = from;
    plot.toFrame = to;
    plot.caption = viewerCaption + QStringLiteral("- ROI: ") + QString::number(roiIndex + 1);
    bool analog = false;
    // One enabled analog channel is enough to give the plot an analog rate.
    for (int a = 0; a < AnalogChCount; ++a)
        analog = analog || doc.GetAnalogChsEnabled(a);
    if (analog && doc.AnalogChFrequency() > 0)
        plot.analogSamplingRate = 1 / doc.AnalogChFrequency();
    // A range given backwards leaves the buffer empty.
    if (to >= from) {
        plot.dataBuffer.resize(std::size_t(to - from + 1));
        for (int f = from; f <= to; ++f)
            plot.dataBuffer[std::size_t(f - from)] = doc.GetROIAverageValue(list, roiIndex, f);
    }
    return plot;
}

std::optional<TROIPlotData> LineProfile(TJovFile &doc, int frameIndex, int channel, TRect shape,
                                        const QString &viewerCaption)
{
    int x1 = shape.left, y1 = shape.top, x2 = shape.right, y2 = shape.bottom;
    // The longer axis drives the walk, one sample per coordinate; a tie, such as 20 by 20, walks
    // along X.
    const bool alongX = std::abs(x2 - x1) >= std::abs(y2 - y1);
    // Swapping both pairs keeps the same line but makes it run forwards on the driving axis, so to
    // - from below is never negative.
    if ((alongX && x2 < x1) || (!alongX && y2 < y1)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // A line under 10 pixels on both axes, such as (0,0) to (9,9), gives no profile.
    if (std::abs(x2 - x1) < 10 && std::abs(y2 - y1) < 10)
        return std::nullopt;
    TROIPlotData plot;
    plot.PlotType = ptLineProfile;
    plot.maxYValue = doc.ChMaxPixelValues();
    const int from = alongX ? x1 : y1, to = alongX ? x2 : y2;
    plot.fromFrame = from;
    plot.toFrame = to;
    plot.caption = viewerCaption + QStringLiteral("- Line Profile: ") +
                   QStringLiteral("(%1, %2) to (%3, %4)").arg(x1).arg(y1).arg(x2).arg(y2);
    plot.dataBuffer.resize(std::size_t(to - from + 1));
    for (int i = from; i <= to; ++i) {
        // The other coordinate is interpolated; to - from is at least 10 here, so MulDiv never
        // divides by zero. From (0,0) to (20,10), i = 10 gives py = 10 * 10 / 20 = 5.
        const int px = alongX ? i : x1 + MulDiv(i - from, x2 - x1, to - from);
        const int py = alongX ? y1 + MulDiv(i - from, y2 - y1, to - from) : i;
        plot.dataBuffer[std::size_t(i - from)] = doc.GetPixelValue(frameIndex, channel, px, py);
    }
    return plot;
}

void SetPlotHandler(PlotHandler handler)
{
    plotSlot() = std::move(handler);
}

const PlotHandler &plotHandler()
{
    return plotSlot();
}

void SetAreaStatsHandler(AreaStatsHandler handler)
{
    statsSlot() = std::move(handler);
}

const AreaStatsHandler &areaStatsHandler()
{
    return statsSlot();
}

} // namespace ROIPlots
