#pragma once
// The arithmetic of the viewer's mouse tools, apart from the window: window
// positions to frame pixels, the panel under a point, and the texts of the
// cursor readout and the ruler.

#include "common/geometry.h"
#include "common/jov21.h"

#include <QString>

#include <array>

namespace MouseTools {

// Frame pixel of window coordinate v over a panel starting at panelStart:
// floor((v - panelStart) / zoom), clamped to 0..size - 1. Rounding instead
// would name, at every zoom above 1, a pixel the user did not point at.
int ScreenToFrame(int v, int panelStart, double zoom, int size);

// The first displayed channel whose panel holds (x, y), edges included; -1 for none.
int ChannelAtPoint(const std::array<TRect, 4> &chRect, const std::array<bool, 4> &displayed, int x,
                   int y);

// (x, y) clamped to rect, right and bottom included.
TPoint ClampToRect(const TRect &rect, int x, int y);

// What the status bar's position field shows for frame pixel (dx, dy), both
// already relative to the user's origin.
struct PositionUnits
{
    bool microns = false;
    bool xzMovie = false;
    double micronsPerPixel = 0;
    double magnification = 0;
    int xzSpan = 0;
    int frameHeight = 0;
};
QString PositionText(const PositionUnits &units, int dx, int dy);

// The ruler's message for a line of length pixels. A magnification of 0
// (not recorded) counts as 1 here and in PositionText.
QString RulerText(double length, double micronsPerPixel, double magnification);

} // namespace MouseTools
