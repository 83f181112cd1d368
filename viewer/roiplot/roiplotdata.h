#pragma once
// What the viewer hands a ROI plot window: a ROI's time course or the pixel
// values along a line, with every value the window's creator sets. The plot
// window and the area-statistics dialog register their handlers here; until a
// plot handler is registered a new ROI over a frame range is only created.

#include "common/geometry.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class TJovFile;
class TROIList;

enum TPlotType { ptROI, ptLineProfile, ptFPROI };

struct TROIPlotData
{
    TPlotType PlotType = ptROI;
    int roiIndex = 0;
    double frameRate = 0; // seconds per frame; 0 for a profile
    int fromFrame = 0;    // first frame, or first coordinate of a profile
    int toFrame = 0;
    QString caption;
    double analogSamplingRate = 0; // seconds per analog sample, 0 without analog data
    double minFPValue = 0, maxFPValue = 0;
    int maxYValue = 2047; // the highest sample value of the document's depth
    std::vector<double> dataBuffer;
};

class QWidget;

namespace ROIPlots {

// The average of ROI roiIndex in frames from..to (both included), for a
// window captioned after viewerCaption. Floating-point result files plot with
// the range of the ROI's channel.
TROIPlotData TimeCourse(TJovFile &doc, const TROIList &list, int roiIndex, int from, int to,
                        const QString &viewerCaption);

// The samples of channel along the line shape (x1, y1, x2, y2) of frame
// frameIndex, one per coordinate of the longer axis, the end points swapped
// when that axis runs backwards. None for a line shorter than 10 pixels
// along both axes. The end points must lie in the frame.
std::optional<TROIPlotData> LineProfile(TJovFile &doc, int frameIndex, int channel, TRect shape,
                                        const QString &viewerCaption);

using PlotHandler = std::function<void(TROIPlotData)>;
// window: the viewer that asks, whose handler waits on the statistics dialog.
using AreaStatsHandler = std::function<void(QWidget *window, TJovFile &doc, int frameIndex,
                                            int channel, TRect shape)>;
// The handler that opens a plot window (empty: none).
void SetPlotHandler(PlotHandler handler);
const PlotHandler &plotHandler();
// The handler that shows the statistics of a rectangle (empty: none).
void SetAreaStatsHandler(AreaStatsHandler handler);
const AreaStatsHandler &areaStatsHandler();

} // namespace ROIPlots
