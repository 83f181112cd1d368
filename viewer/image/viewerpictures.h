#pragma once
// The viewer's contrast and colour pictures, drawn into images so the window
// only copies them: the 65-bin histogram with its contrast lines, the colour
// bar of the displayed channels' tables, and the gamma track bar's positions.

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

class TLookupTable;

namespace ViewerPictures {

constexpr int HistogramBins = 65;
constexpr int HistogramBinSize = 32;

// White picture of size with one grey bar per bin, the highest reaching nine
// tenths of the height (log2 heights with logScale; a bin of 0 and, in log
// scale, a largest bin of 1 draw no bar), and the red contrast lines: up at
// minPixelValue, diagonally across, down at maxPixelValue over -32..2047.
QImage Histogram(const std::vector<std::int32_t> &histogram, QSize size, bool logScale,
                 int minPixelValue, int maxPixelValue);
// The bin under x on a histogram of width pixels, -1 outside.
int HistogramBin(int x, int width);

// Black picture with one column per table, 2047 at the top row, 0 at the bottom.
QImage ColorBar(QSize size, const std::vector<const TLookupTable *> &tables);

// Gamma track bar: position 0 at the top is gamma 30, 5 is 1, 10 is 0.
double TrackPosToGamma(int position);
// The position of a gamma; 5 for a value not in the table (exact comparison).
int GammaToTrackPos(double gamma);

} // namespace ViewerPictures
