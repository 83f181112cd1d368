#pragma once
// The arithmetic of the ROI plot window, apart from its widgets: the integer
// maps between plot pixels and values, the per-column trace, the autoscaled
// range and the rows its exports write.

#include "common/jov21.h"
#include "viewer/roiplot/roiplotdata.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The visible range of a plot and the plot area's size in pixels.
struct TPlotView
{
    int xLeft = 0, xWidth = 0; // first value index, number of values
    int yTop = 0, yHeight = 0; // top raw value, number of raw values
    int W = 2, H = 2;          // plot area

    int ColumnToIndex(int column) const;
    int IndexToColumn(int index) const;
    int RowToValue(int row) const;
    int ValueToRow(int value) const;
};

// Each column's highest and lowest rounded value of the series (points hold
// column, value); firstColumn..lastColumn are the drawn columns, none when
// firstColumn is -1.
struct TColumnTrace
{
    TTrace trace;
    int firstColumn = -1, lastColumn = -1;
    bool Drawable() const { return firstColumn >= 0 && lastColumn > firstColumn; }
};
TColumnTrace ComputeTrace(const TPlotView &view, std::span<const double> data);

// The Y range autoscale gives the drawn columns: the span enlarged by 10/9
// around its middle, kept inside -maxY-1 .. maxY. None for a span below 10.
std::optional<std::pair<int, int>> AutoscaleRange(const TColumnTrace &trace, int maxY);

// The highest raw value of a precision.
int MaxValueOfPrecision(TPrecision precision);

// The rows of an export: the series as (time, value), in frame mode one per
// value, in analog mode one per analog sample, each with the value of the
// frame nearest in time. A profile's first column holds the pixel coordinate.
class TPlotExport
{
public:
    // An error text when the analog row count is not a sane number.
    static std::optional<TPlotExport> Make(const TROIPlotData &plot, bool analog, QString &error);

    std::int64_t RowCount() const { return m_rows; }
    double Time(std::int64_t k) const;
    // The index into the series of row k; none past its end.
    std::optional<std::int64_t> SourceIndex(std::int64_t k) const;
    bool Analog() const { return m_analog; }

private:
    TPlotExport(const TROIPlotData &plot, bool analog, std::int64_t rows)
        : m_plot(&plot), m_analog(analog), m_rows(rows)
    {
    }
    const TROIPlotData *m_plot;
    bool m_analog;
    std::int64_t m_rows;
};

// The physical value of a raw value of a floating-point result plot.
double FPScale(const TROIPlotData &plot, int maxY, double v);
