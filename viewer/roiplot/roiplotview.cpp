/*
 * Maps between plot pixels and series positions with integer arithmetic, reduces a series to one
 * min/max pair per pixel column, picks the autoscaled Y range and lays out export rows.
 * ComputeTrace uses the view's maps, and AutoscaleRange works on the trace that ComputeTrace
 * returns. TPlotExport keeps a pointer to the plot data it was made from, so that data must
 * outlive it.
 */
#include "viewer/roiplot/roiplotview.h"

#include "common/numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

int TPlotView::ColumnToIndex(int column) const
{
    // Column 0 maps to xLeft and column W-1 to the last index, xLeft+xWidth-1; W must be at least
    // 2. With W 3 and xWidth 101, columns 0, 1 and 2 give indices 0, 50 and 100.
    return xLeft + MulDiv(column, xWidth - 1, W - 1);
}

int TPlotView::IndexToColumn(int index) const
{
    return MulDiv(index - xLeft, W - 1, xWidth - 1);
}

int TPlotView::RowToValue(int row) const
{
    // Row 0 is yTop, and rows grow downward as values fall.
    return yTop - MulDiv(row, yHeight - 1, H - 1);
}

int TPlotView::ValueToRow(int value) const
{
    return MulDiv(yTop - value, H - 1, yHeight - 1);
}

namespace {
// A sample beyond the int range is clamped to its edge instead of overflowing the cast.
int roundedValue(double v)
{
    const std::int64_t r = Round(v);
    return int(std::clamp<std::int64_t>(r, std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max()));
}
} // namespace

TColumnTrace ComputeTrace(const TPlotView &view, std::span<const double> data)
{
    TColumnTrace out;
    out.trace.resize(std::size_t(std::max(view.W, 0)));
    const std::int64_t size = std::int64_t(data.size());
    for (int c = 0; c < view.W; ++c) {
        TMinMaxPt &pt = out.trace[std::size_t(c)];
        pt.MaxPt.x = pt.MinPt.x = c;
        const int i = view.ColumnToIndex(c);
        // A column covers the indices up to just before the next column's first one. With W 3 over
        // 101 values, column 0 covers 0..49 and column 1 covers 50..99, while column 2's end, 149,
        // lies past the series, so it keeps only index 100. When zoomed in below one value per
        // column, j < i and the column takes a single value.
        const int j = view.ColumnToIndex(c + 1) - 1;
        // Columns that map outside the series stay undrawn and do not count toward
        // firstColumn..lastColumn.
        if (i < 0 || i >= size)
            continue;
        int hi = roundedValue(data[std::size_t(i)]), lo = hi;
        if (j > i && j < size && i < size - 1)
            for (int k = i + 1; k <= j; ++k) {
                const int v = roundedValue(data[std::size_t(k)]);
                hi = std::max(hi, v);
                lo = std::min(lo, v);
            }
        pt.MaxPt.y = hi;
        pt.MinPt.y = lo;
        if (out.firstColumn < 0)
            out.firstColumn = c;
        out.lastColumn = c;
    }
    return out;
}

std::optional<std::pair<int, int>> AutoscaleRange(const TColumnTrace &trace, int maxY)
{
    if (!trace.Drawable())
        return std::nullopt;
    // b starts at the lowest value and c at the highest, so the first column sets both.
    std::int64_t b = std::numeric_limits<int>::min(), c = std::numeric_limits<int>::max();
    for (int col = trace.firstColumn; col <= trace.lastColumn; ++col) {
        const TMinMaxPt &pt = trace.trace[std::size_t(col)];
        b = std::max<std::int64_t>(b, pt.MaxPt.y);
        c = std::min<std::int64_t>(c, pt.MinPt.y);
    }
    // Spans under 10 raw values are not autoscaled, and the caller keeps its range.
    if (b < c + 10)
        return std::nullopt;
    // Held far beyond any sample's range, so that the sums below stay in 32 bits.
    constexpr std::int64_t limit = 1 << 28;
    b = std::clamp<std::int64_t>(b, -limit, limit);
    c = std::clamp<std::int64_t>(c, -limit, limit);
    // For b 89 and c 0, the half span 45 grows to 10 * 45 / 9 = 50 above the middle 44, so top is
    // 94 and height is 10 * 90 / 9 = 100.
    int top = MulDiv(10, int((b - c + 1) / 2), 9) + int((b + c) / 2);
    int height = MulDiv(10, int(b - c + 1), 9);
    // The top is held at maxY; when the bottom would fall below -1-maxY, the height shrinks so
    // that top - height equals -1-maxY.
    top = std::min(top, maxY);
    if (top - height < -1 - maxY)
        height = maxY + top + 1;
    return std::pair{top, height};
}

int MaxValueOfPrecision(TPrecision precision)
{
    switch (precision) {
    case PREC_8_BIT:
        return 127;
    case PREC_10_BIT:
        return 511;
    case PREC_12_BIT:
        return 2047;
    case PREC_14_BIT:
        return 8191;
    case PREC_16_BIT:
        return 32767;
    }
    // Any other value falls back to the 12-bit maximum, which is also TROIPlotData's default
    // maxYValue.
    return 2047;
}

std::optional<TPlotExport> TPlotExport::Make(const TROIPlotData &plot, bool analog, QString &error)
{
    const auto size = std::int64_t(plot.dataBuffer.size());
    if (!analog)
        return TPlotExport(plot, false, size);
    // Analog rows cover the frames' time span in analog samples: 100 frames at 0.05 s each with
    // 0.001 s per sample give 5000 rows.
    const double rows = double(size) * plot.frameRate / plot.analogSamplingRate;
    // A damaged sampling frequency must not turn into a huge or undefined count.
    if (!std::isfinite(rows) || rows < 0 ||
        rows > double(std::numeric_limits<std::int64_t>::max() / 2)) {
        error = QStringLiteral("The analog sampling rate of the document is not valid.");
        return std::nullopt;
    }
    return TPlotExport(plot, true, Round(rows));
}

double TPlotExport::Time(std::int64_t k) const
{
    if (m_analog)
        return m_plot->fromFrame * m_plot->frameRate + double(k) * m_plot->analogSamplingRate;
    if (m_plot->PlotType == ptLineProfile)
        return double(m_plot->fromFrame + k);
    return double(m_plot->fromFrame + k) * m_plot->frameRate;
}

std::optional<std::int64_t> TPlotExport::SourceIndex(std::int64_t k) const
{
    // Row k's time offset, divided by the frame duration and rounded, is the nearest frame. With
    // 0.001 s per sample and 0.05 s per frame, row 26 gives 0.52, which is frame 1.
    const std::int64_t i =
        m_analog ? Round(double(k) * m_plot->analogSamplingRate / m_plot->frameRate) : k;
    if (i < 0 || i >= std::int64_t(m_plot->dataBuffer.size()))
        return std::nullopt;
    return i;
}

double FPScale(const TROIPlotData &plot, int maxY, double v)
{
    // Maps 0..maxY linearly onto minFPValue..maxFPValue, and negative raw values extend below
    // minFPValue.
    return plot.minFPValue + (plot.maxFPValue - plot.minFPValue) * v / maxY;
}
