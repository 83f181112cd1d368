/*
 * Pure helpers for the mouse tools: window positions to frame pixels, the panel under a point,
 * clamping, and the readout and ruler texts. They keep no state, and both texts count a
 * magnification of 0 as 1.
 */
#include "viewer/image/mousetools.h"

#include <algorithm>
#include <cmath>

namespace MouseTools {

namespace {
// A file that recorded no magnification (0) is taken at the default 1, as
// new documents are; dividing by it showed "inf".
double knownMagnification(double magnification)
{
    return magnification > 0 ? magnification : 1;
}
} // namespace

int ScreenToFrame(int v, int panelStart, double zoom, int size)
{
    // For example v 37, panelStart 5 and zoom 2 give floor(16) = 16, while v 4 gives -0.5, which
    // floors to -1 and is clamped to 0.
    const double f = std::floor((double(v) - panelStart) / zoom);
    // With size 0 the range is 0..0, so the answer is 0.
    return int(std::clamp(f, 0.0, double(std::max(0, size - 1))));
}

int ChannelAtPoint(const std::array<TRect, 4> &chRect, const std::array<bool, 4> &displayed, int x,
                   int y)
{
    for (int c = 0; c < 4; ++c) {
        const TRect &r = chRect[std::size_t(c)];
        // Channels are tested 0 to 3, so where panels overlap the lower index wins.
        if (displayed[std::size_t(c)] && x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
            return c;
    }
    return -1;
}

TPoint ClampToRect(const TRect &rect, int x, int y)
{
    // The max keeps an inverted rect from giving clamp a high bound below its low one, which it
    // does not allow.
    return TPoint{std::clamp(x, rect.left, std::max(rect.left, rect.right)),
                  std::clamp(y, rect.top, std::max(rect.top, rect.bottom))};
}

QString PositionText(const PositionUnits &units, int dx, int dy)
{
    if (!units.microns)
        return QString::asprintf(units.xzMovie ? "X: %d, Z: %d" : "X: %d, Y: %d", dx, dy);
    // For example 0.5 micron per pixel at magnification 2 gives 0.25 micron per frame pixel.
    const double scale = units.micronsPerPixel / knownMagnification(units.magnification);
    const double x = dx * scale;
    // In an XZ movie the second axis spans xzSpan over the frame's height: dy 50, span 20 and
    // height 100 give 10.0. The max(1, ...) keeps a height of 0 from dividing by zero.
    const double y =
        units.xzMovie ? double(dy) * units.xzSpan / std::max(1, units.frameHeight) : dy * scale;
    return QString::asprintf("%3.1f \u00B5m, %3.1f \u00B5m", x, y);
}

QString RulerText(double length, double micronsPerPixel, double magnification)
{
    return QString::asprintf("%3.1f pixels   %3.1f \u00B5m", length,
                             length * micronsPerPixel / knownMagnification(magnification));
}

} // namespace MouseTools
