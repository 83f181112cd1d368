#pragma once
// Small helpers many windows share: text parsing of point lists and
// rectangles, the window placement text, a busy-wait pause for playback
// loops, and a few geometry, colour and file-name helpers.

#include "common/geometry.h"
#include "common/jov21.h"

#include <QString>

#include <cstdint>
#include <span>

// Returns the part of source before the first separator and removes it and the
// separator from source; without a separator, returns all of source and leaves it.
QString StrParse(QString &source, QChar separator);

// "x,y," for each point, no blanks; empty for no points.
QString PointsToStr(std::span<const TPoint> points);
// At most count points; a point is complete only when its y is followed by a
// comma. A text that is no integer raises EConvertError after the array has
// been cut to the complete points.
void StrToPoints(const QString &text, int count, TPtsArray &points);
// "left,top,right,bottom"; a missing or non-integer part raises EConvertError.
TRect StrToRect(const QString &text);

// The path with its last component as found on disk; empty when it does not exist.
QString GetFileLongName(const QString &path);
// The file name without its folder and without everything from its first ".".
QString ExtractFileName_NoExt(const QString &fileName);

void NormalizeRect(TRect &rect);
// Inside the normalized rectangle or on its border.
bool PointStrictlyInRect(TPoint point, TRect rect);
// Overlap of the integer ranges a..b and c..d (each ordered first).
bool FindCommonRegion(int a, int b, int c, int d, int &lo, int &hi);

// Exchanges red and blue and clears the highest byte.
TColor ByteSwapColor(TColor color);

// Busy-waits ms milliseconds without processing messages; the playback loops
// pump messages themselves between steps.
void Sleep(std::uint32_t ms);

// A window's placement as the eleven integers of a Windows WINDOWPLACEMENT
// record, in its field order.
struct TWindowPlacement
{
    std::int32_t length = 44;
    std::int32_t flags = 0;
    std::int32_t showCmd = 0;
    TPoint ptMinPosition;
    TPoint ptMaxPosition;
    TRect rcNormalPosition;
};

constexpr std::int32_t SW_HIDE = 0;
constexpr std::int32_t SW_SHOWNORMAL = 1;
constexpr std::int32_t SW_SHOWMINIMIZED = 2;
constexpr std::int32_t SW_SHOWMAXIMIZED = 3;
constexpr std::int32_t SW_SHOW = 5;
constexpr std::int32_t SW_MINIMIZE = 6;
constexpr std::int32_t SW_SHOWMINNOACTIVE = 7;
constexpr std::int32_t WPF_RESTORETOMAXIMIZED = 2;

// "length,flags,showCmd,minX,minY,maxX,maxY,left,top,right,bottom".
QString PlacementToStr(const TWindowPlacement &placement);
// Reads the placement text (the length is read leniently and ignored); a value
// that is no integer raises EConvertError.
TWindowPlacement StrToPlacement(const QString &text);
// Minimized and maximized placements are stored but never restored.
bool PlacementRestorable(const TWindowPlacement &placement);
