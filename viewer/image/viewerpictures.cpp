/*
 * Draws the viewer's histogram and colour bar into RGB32 images and maps gamma track bar positions
 * to gamma values and back. Histogram scales up to 65 bins into bars, sorts them by top and fills
 * rows by copying one growing row, then paints the red contrast lines with QPainter. ColorBar
 * fills each lookup table's column with its colours from 2047 down to 0. Both gamma functions read
 * one shared table.
 */
#include "viewer/image/viewerpictures.h"

#include "common/colorconv.h"

#include "common/lookuptable.h"
#include "common/numeric.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace ViewerPictures {

namespace {

// GammaToTrackPos compares entries exactly, so a value matches only when it equals an entry.
constexpr std::array<double, 11> Gammas = {0, 0.2, 0.4, 0.6, 0.8, 1, 2, 5, 10, 20, 30};
// The histogram's x axis spans the values -32..2047.
constexpr int AxisOffset = 32, AxisValues = 2080;
} // namespace

QImage Histogram(const std::vector<std::int32_t> &histogram, QSize size, bool logScale,
                 int minPixelValue, int maxPixelValue)
{
    QImage image(size, QImage::Format_RGB32);
    const int wb = size.width(), hb = size.height();
    // Only the first HistogramBins entries are drawn; a shorter vector draws fewer bars.
    const int bins = std::min<int>(HistogramBins, int(histogram.size()));
    const std::int32_t m =
        bins > 0 ? *std::max_element(histogram.begin(), histogram.begin() + bins) : 0;
    // Each bin's columns and the top row of its bar, hb for none.
    struct Bar
    {
        int left, right, top;
    };
    std::vector<Bar> bars;
    for (int b = 0; b < bins; ++b) {
        const int left = MulDiv(b, wb, HistogramBins), right = MulDiv(b + 1, wb, HistogramBins);
        int top = hb;
        if (!logScale) {
            // Linear height: a bin of m with hb 100 gives top 10. An all-zero histogram makes the
            // divisor 0, so top becomes hb+1 and no bar is drawn.
            top = hb - MulDiv(9 * histogram[std::size_t(b)], hb, 10 * m);
        } else if (m > 0 && histogram[std::size_t(b)] > 0) {
            // A largest bin of 1 makes the divisor 0: MulDiv gives -1, no bar.
            const int num = int(Round(9 * std::log2(double(histogram[std::size_t(b)]))));
            // Log height example: a bin of 8 with m 64 gives num 27 and den 60, so with hb 100 the
            // top is 55.
            const int den = int(Round(10 * std::log2(double(m))));
            top = den == 0 ? hb : hb - MulDiv(num, hb, den);
        }
        if (top < hb && right > left)
            bars.push_back({std::max(0, left), std::min(right, wb), std::max(0, top)});
    }
    // White with grey bars. A row differs from the one above only where a bar
    // starts, so rows are copied from one kept row that gains each bar at its top.
    std::sort(bars.begin(), bars.end(), [](const Bar &a, const Bar &b) { return a.top < b.top; });
    // The kept row starts white; columns turn grey once their bar's top row is reached and stay
    // grey down to the bottom.
    std::vector<QRgb> row(std::size_t(std::max(0, wb)), qRgb(255, 255, 255));
    const QRgb grey = QColor(Qt::gray).rgb();
    auto next = bars.begin();
    for (int y = 0; y < hb; ++y) {
        for (; next != bars.end() && next->top <= y; ++next)
            std::fill(row.begin() + next->left, row.begin() + next->right, grey);
        std::copy(row.begin(), row.end(), reinterpret_cast<QRgb *>(image.scanLine(y)));
    }
    QPainter p(&image);
    p.setPen(Qt::red);
    // x = (value+32)*(wb-1)/2080 - 1: value 0 with wb 261 gives 32*260/2080 - 1 = 3.
    const int x1 = MulDiv(minPixelValue + AxisOffset, wb - 1, AxisValues) - 1;
    const int x2 = MulDiv(maxPixelValue + AxisOffset, wb - 1, AxisValues) - 1;
    p.drawLine(x1, 0, x1, hb - 1);
    p.drawLine(x1, hb - 1, x2, 0);
    p.drawLine(x2, 0, x2, hb - 1);
    return image;
}

int HistogramBin(int x, int width)
{
    // Columns 0 and 1 and those past width+1 lie outside. Otherwise bin = 65*(x-2)/(width+1):
    // width 129 at x 66 gives 32.
    if (x <= 1 || x >= width + 2)
        return -1;
    return std::clamp(MulDiv(HistogramBins, x - 2, width + 1), 0, HistogramBins - 1);
}

QImage ColorBar(QSize size, const std::vector<const TLookupTable *> &tables)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    const int n = int(tables.size()), hp = size.height();
    if (n == 0 || hp < 4)
        return image;
    // Each table gets (width-2)/n columns inside a one-pixel black border; leftover columns on the
    // right stay black.
    const int w = (size.width() - 2) / n;
    for (int s = 0; s < n; ++s) {
        const int x0 = 1 + s * w, x1 = 1 + (s + 1) * w; // x1 not included
        if (x1 <= x0)
            continue;
        for (int y = 1; y <= hp - 2; ++y) {
            // Row 1 gives 2047 and row hp-2 gives 0, linearly in between; hp below 4 returned
            // early, keeping hp-3 positive.
            const int v = MulDiv(2047, hp - y - 2, hp - 3);
            const TColor c = tables[std::size_t(s)]->GetPixelColor(std::int16_t(v));
            const QRgb rgb = toQRgb(c);
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            std::fill(line + x0, line + std::min(x1, size.width()), rgb);
        }
    }
    return image;
}

double TrackPosToGamma(int position)
{
    // Positions outside 0..10 are clamped to the ends.
    return Gammas[std::size_t(10 - std::clamp(position, 0, 10))];
}

int GammaToTrackPos(double gamma)
{
    for (std::size_t i = 0; i < Gammas.size(); ++i)
        if (Gammas[i] == gamma)
            return 10 - int(i);
    return 5;
}

} // namespace ViewerPictures
