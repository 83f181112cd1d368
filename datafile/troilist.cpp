/*
 * Draws, enumerates, moves, lists and averages regions of interest for one viewer. Drawing writes
 * bytes straight into the bitmap's scan lines through PutPixel, either copying or exclusive-or,
 * with outlines traced by Line and ClosedPolyline. Ellipse, polygon and free-hand ROIs keep a
 * RegionMask plus a running pixel count per span, and FindPixels must run again after any change
 * of their shape so that both agree. Object ROIs keep a run cache that Shift invalidates.
 * ROIAverage asks each ROI for its runs through ForEachRowSpan and sums the frame's samples along
 * them.
 */
#include "datafile/troilist.h"

#include "common/jov21util.h"
#include "datafile/timagingframe.h"
#include "platform/imaging/samplesum.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstdlib>

using orlix::region::RegionMask;
using orlix::region::Span;

namespace {

// A TColor holds red in its lowest byte; the bitmap's pixels are blue, green, red.
TRGBTriple Triple(TColor color)
{
    // Example: color 0x00FF8040 gives blue 0xFF, green 0x80 and red 0x40.
    return TRGBTriple{std::uint8_t(color >> 16 & 0xFF), std::uint8_t(color >> 8 & 0xFF),
                      std::uint8_t(color & 0xFF)};
}

void PutPixel(QImage &bitmap, std::int64_t x, std::int64_t y, TRGBTriple c, TPenMode mode)
{
    // The test is done in 64 bits, so a coordinate that was moved by the channel offset cannot
    // wrap back into the bitmap; every Draw relies on this check to skip pixels outside it.
    if (x < 0 || y < 0 || x >= bitmap.width() || y >= bitmap.height())
        return;
    // Takes the row as packed three-byte pixels, which is the 24-bit layout Draw requires of the
    // bitmap.
    TRGBTriple &p = reinterpret_cast<TRGBTriple *>(bitmap.scanLine(int(y)))[x];
    // Exclusive-or drawing of the same pixels twice restores the bitmap, so redrawing an outline
    // in this mode erases it.
    if (mode == pmXor) {
        p.rgbtBlue ^= c.rgbtBlue;
        p.rgbtGreen ^= c.rgbtGreen;
        p.rgbtRed ^= c.rgbtRed;
    } else {
        p = c;
    }
}

// A line from a up to, but not including, b (so a closed polyline draws every
// pixel once, which keeps exclusive-or drawing reversible).
void Line(QImage &bitmap, TPoint a, TPoint b, std::int32_t dx0, TRGBTriple c, TPenMode mode)
{
    std::int64_t x = a.x, y = a.y;
    // dy is kept negative so that the single error term err = dx + dy tracks both axes of the
    // walk.
    const std::int64_t dx = std::llabs(std::int64_t(b.x) - a.x), dy = -std::llabs(std::int64_t(b.y) - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    // A line that misses the bitmap is not walked; nor is one longer than any
    // frame is wide (only a shape far larger than its frame has one).
    const std::int64_t w = bitmap.width(), h = bitmap.height();
    // The x bounds include the channel offset dx0, because pixels are placed at x + dx0.
    if (std::max(a.x, b.x) + std::int64_t(dx0) < 0 || std::min(a.x, b.x) + std::int64_t(dx0) >= w ||
        std::max(a.y, b.y) < 0 || std::min(a.y, b.y) >= h || std::max(dx, -dy) > std::int64_t(1) << 16)
        return;
    std::int64_t err = dx + dy;
    // The walk stops on reaching b before drawing it, so a == b draws nothing. Example: a (0,0)
    // and b (3,1) give dx 3, dy -1, err 2, and the pixels (0,0), (1,0) and (2,1) are drawn.
    while (x != b.x || y != b.y) {
        PutPixel(bitmap, x + dx0, y, c, mode);
        const std::int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void ClosedPolyline(QImage &bitmap, const TPtsArray &pts, std::int32_t dx0, TColor color,
                    TPenMode mode)
{
    const TRGBTriple c = Triple(color);
    // A single point needs its own pixel, because a line from a point to itself draws nothing.
    if (pts.size() == 1)
        PutPixel(bitmap, std::int64_t(pts[0].x) + dx0, pts[0].y, c, mode);
    // For n > 1 points this runs n times, and the last segment joins pts[n - 1] back to pts[0].
    // Example: four rectangle corners give the segments 0-1, 1-2, 2-3 and 3-0. For zero or one
    // point it does not run.
    for (std::size_t i = 0; i + 1 < pts.size() + (pts.size() > 1 ? 1 : 0); ++i)
        Line(bitmap, pts[i], pts[(i + 1) % pts.size()], dx0, c, mode);
}

TPoint MeanPoint(const TPtsArray &pts)
{
    // An empty list yields the origin.
    if (pts.empty())
        return {};
    // The sums use 64 bits so that long lists of large coordinates cannot overflow, and the
    // division truncates toward zero. Example: (0,0) and (3,1) give (1,0).
    std::int64_t sx = 0, sy = 0;
    for (const TPoint &p : pts) {
        sx += p.x;
        sy += p.y;
    }
    const auto n = std::int64_t(pts.size());
    return {std::int32_t(sx / n), std::int32_t(sy / n)};
}

// Whether a coordinate moved by delta stays a 32-bit coordinate.
bool Movable(std::int32_t at, std::int32_t delta)
{
    // Example: INT32_MAX moved by 1 gives 2^31, which is refused.
    const std::int64_t to = std::int64_t(at) + delta;
    return to >= INT32_MIN && to <= INT32_MAX;
}

// Moves every side of r by v, or none when one would leave the range.
bool ShiftRect(TRect &r, TPoint v)
{
    // All four sides are checked before any is written, so a refused move leaves r untouched.
    if (!Movable(r.left, v.x) || !Movable(r.right, v.x) || !Movable(r.top, v.y) ||
        !Movable(r.bottom, v.y))
        return false;
    r = {r.left + v.x, r.top + v.y, r.right + v.x, r.bottom + v.y};
    return true;
}

// Moves every point by v, or none when one would leave the range.
bool ShiftPoints(TPtsArray &pts, TPoint v)
{
    // The first pass only checks and the second only moves, so the list is either moved as a whole
    // or not at all.
    for (const TPoint &p : pts)
        if (!Movable(p.x, v.x) || !Movable(p.y, v.y))
            return false;
    for (TPoint &p : pts)
        p = {p.x + v.x, p.y + v.y};
    return true;
}

// The runs of rows 0 .. rows - 1 of a list in any order of rows (an object
// ROI's runs): stretches of runs on those rows go in one batch.
void VisitSpans(const std::vector<Span> &spans, std::int64_t rows,
                const TSimpleROI::RowSpanVisitor &visit)
{
    // Any run outside 0 .. rows - 1 ends the current batch and is dropped. Example: rows 10 and
    // run rows 2, 3, -1, 4, 12, 5 give the batches [2,3], [4] and [5].
    std::size_t first = 0;
    // The loop goes one step past the end so that the final batch is flushed.
    for (std::size_t i = 0; i <= spans.size(); ++i)
        if (i == spans.size() || spans[i].y < 0 || spans[i].y >= rows) {
            if (i > first)
                visit(std::span<const Span>(spans.data() + first, i - first));
            first = i + 1;
        }
}

} // namespace

// ---- TSimpleROI ----

void TSimpleROI::Draw(QImage &aBitmap, std::int32_t xOffset, TPenMode, bool bShowNumber,
                      std::int32_t roiIndex, std::int32_t selectedIndex) const
{
    // The base class draws no outline and ignores the pen mode; only the number and the selection
    // handles appear.
    DrawCommon(aBitmap, xOffset, bShowNumber, roiIndex, selectedIndex);
}

void TSimpleROI::DrawCommon(QImage &aBitmap, std::int32_t xOffset, bool bShowNumber,
                            std::int32_t roiIndex, std::int32_t selectedIndex) const
{
    // Channel 0 is never offset (DrawOffset), so its ROIs draw at their own x coordinates.
    const std::int32_t dx = DrawOffset(xOffset);
    if (bShowNumber) {
        const TPoint c = Center();
        QPainter painter(&aBitmap);
        // QColor takes red, green and blue, so the bytes of TColor are read low byte first.
        painter.setPen(QColor(int(fColor & 0xFF), int(fColor >> 8 & 0xFF), int(fColor >> 16 & 0xFF)));
        const QRect box(c.x + dx - 5, c.y - 5, 200, 40);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, QString::number(roiIndex + 1));
    }
    // Handles are 7 x 7 squares centred on the rectangle's corners and always drawn with copy,
    // whatever the pen mode.
    if (roiIndex == selectedIndex) {
        const TRGBTriple c = Triple(fColor);
        const TPoint corners[] = {{roiRect.left, roiRect.top},
                                  {roiRect.right, roiRect.top},
                                  {roiRect.left, roiRect.bottom},
                                  {roiRect.right, roiRect.bottom}};
        // The loops run in 64 bits so that corners near the ends of the 32-bit range do not
        // overflow by ±3.
        for (const TPoint &p : corners)
            for (std::int64_t y = std::int64_t(p.y) - 3; y <= std::int64_t(p.y) + 3; ++y)
                for (std::int64_t x = std::int64_t(p.x) - 3; x <= std::int64_t(p.x) + 3; ++x)
                    PutPixel(aBitmap, x + dx, y, c, pmCopy);
    }
}

// ---- TRectangularROI ----

TPoint TRectangularROI::Center() const
{
    // The sum is taken in 64 bits so that far-apart sides cannot overflow; the result truncates,
    // e.g. left 0 and right 5 give 2.
    return {std::int32_t((std::int64_t(roiRect.left) + roiRect.right) / 2),
            std::int32_t((std::int64_t(roiRect.top) + roiRect.bottom) / 2)};
}

TPoint TRectangularROI::GetPixels(std::int32_t n) const
{
    // Pixels are numbered row by row across the inclusive width. Example: rect (10,20)-(12,25) has
    // w = 3, so pixel 4 is (11,21). A non-positive width yields the origin.
    const std::int64_t w = std::int64_t(roiRect.right) - roiRect.left + 1;
    if (w <= 0)
        return {};
    return {std::int32_t(roiRect.left + n % w), std::int32_t(roiRect.top + n / w)};
}

std::int32_t TRectangularROI::PixelCount() const
{
    // Both ends are inclusive: (10,20)-(12,25) holds 3 x 6 = 18 pixels.
    return std::int32_t((std::int64_t(roiRect.right) - roiRect.left + 1) *
                        (std::int64_t(roiRect.bottom) - roiRect.top + 1));
}

void TRectangularROI::Draw(QImage &aBitmap, std::int32_t xOffset, TPenMode penMode,
                           bool bShowNumber, std::int32_t roiIndex, std::int32_t selectedIndex) const
{
    // The corners are listed in order around the rectangle; since each Line leaves out its end
    // point, each corner is drawn once, which keeps exclusive-or drawing reversible.
    const TPtsArray corners{{roiRect.left, roiRect.top},
                            {roiRect.right, roiRect.top},
                            {roiRect.right, roiRect.bottom},
                            {roiRect.left, roiRect.bottom}};
    ClosedPolyline(aBitmap, corners, DrawOffset(xOffset), fColor, penMode);
    DrawCommon(aBitmap, xOffset, bShowNumber, roiIndex, selectedIndex);
}

bool TRectangularROI::PtInROI(TPoint aPt) const
{
    return PointStrictlyInRect(aPt, roiRect);
}

bool TRectangularROI::Shift(TPoint v)
{
    return ShiftRect(roiRect, v);
}

void TRectangularROI::ForEachRowSpan(std::int64_t rows, const RowSpanVisitor &visit) const
{
    // The rows inside 0 .. rows - 1, made a batch at a time on the stack.
    constexpr std::int64_t batch = 256;
    // Runs end one past their last column, and that end cannot be raised past INT32_MAX; a column
    // there lies outside every frame, so nothing visible is lost.
    const std::int32_t x1 = roiRect.right == INT32_MAX ? INT32_MAX : roiRect.right + 1;
    std::array<Span, batch> runs;
    // The rows are clipped to 0 .. rows - 1 but the columns are not. Example: top -5, bottom 600
    // and rows 512 give two batches of 256 rows, 0 .. 255 and 256 .. 511.
    const std::int64_t last = std::min<std::int64_t>(roiRect.bottom, rows - 1);
    for (std::int64_t y = std::max<std::int64_t>(roiRect.top, 0); y <= last; y += batch) {
        const std::int64_t n = std::min(batch, last - y + 1);
        for (std::int64_t k = 0; k < n; ++k)
            runs[std::size_t(k)] = {std::int32_t(y + k), roiRect.left, x1};
        visit(std::span<const Span>(runs.data(), std::size_t(n)));
    }
}

// ---- region classes ----

void TRegionROI::ForEachRowSpan(std::int64_t rows, const RowSpanVisitor &visit) const
{
    // A region's rows ascend, so its runs on rows 0 .. rows - 1 are one stretch.
    const std::vector<Span> &spans = region.spans();
    // Both searches are binary and depend on the spans being sorted by row.
    const auto first =
        std::partition_point(spans.begin(), spans.end(), [](const Span &s) { return s.y < 0; });
    const auto last =
        std::partition_point(first, spans.end(), [rows](const Span &s) { return s.y < rows; });
    if (first != last)
        visit(std::span<const Span>(first, last));
}

TPoint TRegionROI::GetPixels(std::int32_t n) const
{
    // The check also guards the search below: n >= 0 and n < fPixelCount means the table is
    // non-empty and its first entry 0 is not above n.
    if (n < 0 || n >= fPixelCount)
        return {};
    // upper_bound finds the first span that starts after n, so the span before it holds n.
    // Example: starts [0,5,12] and n = 7 give k = 1 and x = x0 + 2.
    const auto next = std::upper_bound(spanFirstPixel.begin(), spanFirstPixel.end(), std::int64_t(n));
    const std::size_t k = std::size_t(next - spanFirstPixel.begin()) - 1;
    const Span &s = region.spans()[k];
    return {std::int32_t(s.x0 + (n - spanFirstPixel[k])), s.y};
}

bool TRegionROI::PtInROI(TPoint aPt) const
{
    return region.contains(aPt.x, aPt.y);
}

void TRegionROI::CollectPixels()
{
    // The table is rebuilt from scratch so that it matches the current region; it is a running
    // prefix sum of span widths.
    spanFirstPixel.clear();
    spanFirstPixel.reserve(region.spans().size());
    std::int64_t count = 0;
    for (const Span &s : region.spans()) {
        spanFirstPixel.push_back(count);
        count += std::int64_t(s.x1) - s.x0;
    }
    // The count is capped at INT32_MAX so that it fits PixelCount's type.
    fPixelCount = std::int32_t(std::min<std::int64_t>(count, INT32_MAX));
}

TPoint TEllipticalROI::Center() const
{
    return {std::int32_t((std::int64_t(roiRect.left) + roiRect.right) / 2),
            std::int32_t((std::int64_t(roiRect.top) + roiRect.bottom) / 2)};
}

void TEllipticalROI::FindPixels()
{
    // The region is rebuilt from roiRect, so roiRect must already hold its final value when this
    // runs.
    region = RegionMask::ellipse(roiRect.left, roiRect.top, roiRect.right, roiRect.bottom);
    CollectPixels();
}

void TEllipticalROI::Draw(QImage &aBitmap, std::int32_t xOffset, TPenMode penMode,
                          bool bShowNumber, std::int32_t roiIndex, std::int32_t selectedIndex) const
{
    // The outline: the region's pixels with a neighbour outside it.
    // Only the part inside the bitmap is visited.
    const TRGBTriple c = Triple(fColor);
    const std::int32_t dx = DrawOffset(xOffset);
    for (const Span &s : region.spans()) {
        if (s.y < 0 || s.y >= aBitmap.height())
            continue;
        // Columns are clipped so that x + dx stays inside 0 .. width - 1. Example: width 512 and
        // dx 256 keep x below 256.
        const std::int64_t from = std::max<std::int64_t>(s.x0, -std::int64_t(dx));
        const std::int64_t to = std::min<std::int64_t>(s.x1, std::int64_t(aBitmap.width()) - dx);
        for (std::int64_t x = from; x < to; ++x)
            if (x == s.x0 || x + 1 == s.x1 || !region.contains(std::int32_t(x), s.y - 1) ||
                !region.contains(std::int32_t(x), s.y + 1))
                PutPixel(aBitmap, x + dx, s.y, c, penMode);
    }
    DrawCommon(aBitmap, xOffset, bShowNumber, roiIndex, selectedIndex);
}

bool TEllipticalROI::Shift(TPoint v)
{
    // The rectangle is moved first and the region rebuilt from it; a refused move leaves both the
    // rectangle and the region as they were.
    if (!ShiftRect(roiRect, v))
        return false;
    FindPixels();
    return true;
}

void TRegionROI::FillPolygon(const TPtsArray &outline)
{
    std::vector<orlix::region::Point> pts;
    pts.reserve(outline.size());
    for (const TPoint &p : outline)
        pts.push_back({p.x, p.y});
    // The polygon is filled by the region library, so roiRect below is that region's box and not
    // the vertices' extent.
    region = RegionMask::polygon(pts);
    const orlix::region::Box b = region.box();
    roiRect = {b.left, b.top, b.right, b.bottom};
    // The pixel table must follow every change of region; GetPixels and PixelCount read only the
    // table.
    CollectPixels();
}

TPoint TPolygonalROI::Center() const
{
    // The centre is the mean of the vertices, which can differ from the centroid of the filled
    // pixels.
    return MeanPoint(vertexPts);
}

void TPolygonalROI::FindPixels()
{
    FillPolygon(vertexPts);
}

void TPolygonalROI::DrawOutline(QImage &aBitmap, std::int32_t xOffset, TPenMode penMode,
                                const TPtsArray &pts) const
{
    ClosedPolyline(aBitmap, pts, DrawOffset(xOffset), fColor, penMode);
}

void TPolygonalROI::Draw(QImage &aBitmap, std::int32_t xOffset, TPenMode penMode,
                         bool bShowNumber, std::int32_t roiIndex, std::int32_t selectedIndex) const
{
    DrawOutline(aBitmap, xOffset, penMode, vertexPts);
    DrawCommon(aBitmap, xOffset, bShowNumber, roiIndex, selectedIndex);
}

bool TPolygonalROI::Shift(TPoint v)
{
    // Vertices are moved all or none; only after a move is the region refilled.
    if (!ShiftPoints(vertexPts, v))
        return false;
    FindPixels();
    return true;
}

TPoint TFreeHandROI::Center() const
{
    return MeanPoint(borderPts);
}

void TFreeHandROI::FindPixels()
{
    FillPolygon(borderPts);
}

void TFreeHandROI::Draw(QImage &aBitmap, std::int32_t xOffset, TPenMode penMode,
                        bool bShowNumber, std::int32_t roiIndex, std::int32_t selectedIndex) const
{
    DrawOutline(aBitmap, xOffset, penMode, borderPts);
    DrawCommon(aBitmap, xOffset, bShowNumber, roiIndex, selectedIndex);
}

bool TFreeHandROI::Shift(TPoint v)
{
    // Only the border points are moved; the vertex list inherited from TPolygonalROI stays empty.
    if (!ShiftPoints(borderPts, v))
        return false;
    FindPixels();
    return true;
}

// ---- TObjectROI ----

TPoint TObjectROI::Center() const
{
    // The centre is the mean of the listed pixels, so a pixel listed twice weighs twice.
    return MeanPoint(ptsArray);
}

TPoint TObjectROI::GetPixels(std::int32_t n) const
{
    // Indexes outside the list yield the origin.
    return n >= 0 && std::size_t(n) < ptsArray.size() ? ptsArray[std::size_t(n)] : TPoint{};
}

void TObjectROI::Draw(QImage &aBitmap, std::int32_t xOffset, TPenMode penMode, bool bShowNumber,
                      std::int32_t roiIndex, std::int32_t selectedIndex) const
{
    const TRGBTriple c = Triple(fColor);
    const std::int32_t dx = DrawOffset(xOffset);
    // Each listed pixel is drawn as often as it is listed, so with exclusive-or a pixel listed
    // twice leaves the bitmap unchanged.
    for (const TPoint &p : ptsArray)
        PutPixel(aBitmap, std::int64_t(p.x) + dx, p.y, c, penMode);
    DrawCommon(aBitmap, xOffset, bShowNumber, roiIndex, selectedIndex);
}

bool TObjectROI::PtInROI(TPoint aPt) const
{
    // A linear search over the whole pixel list.
    return std::find(ptsArray.begin(), ptsArray.end(), aPt) != ptsArray.end();
}

bool TObjectROI::Shift(TPoint v)
{
    // The rectangle is shifted on a copy, so if the points then refuse the move, roiRect stays as
    // it was; ShiftPoints itself changes nothing when it refuses.
    TRect rect = roiRect;
    if (!ShiftRect(rect, v) || !ShiftPoints(ptsArray, v))
        return false;
    roiRect = rect;
    // The run cache no longer matches the moved pixels; Runs rebuilds it on its next call.
    runsMade = false;
    return true;
}

void TObjectROI::ForEachRowSpan(std::int64_t rows, const RowSpanVisitor &visit) const
{
    VisitSpans(Runs(), rows, visit);
}

const std::vector<Span> &TObjectROI::Runs() const
{
    if (runsMade)
        return runs;
    // A pixel next to the end of the last run, on its row, extends it (a
    // detected object lists its rows left to right or right to left); any
    // other starts a new run, so a pixel listed twice counts twice.
    runs.clear();
    for (const TPoint &p : ptsArray) {
        // Pixels left of or above the origin are dropped, and so is x == INT32_MAX, whose run end
        // x + 1 could not be represented.
        if (p.x < 0 || p.y < 0 || p.x == INT32_MAX)
            continue;
        if (!runs.empty() && runs.back().y == p.y) {
            Span &last = runs.back();
            // A run grows at either end. Example: pixels (3,5), (4,5), (5,5), (2,5) make one run
            // from x0 2 to x1 6.
            if (p.x == last.x1) {
                ++last.x1;
                continue;
            }
            if (p.x + 1 == last.x0) {
                --last.x0;
                continue;
            }
        }
        runs.push_back({p.y, p.x, p.x + 1});
    }
    runsMade = true;
    return runs;
}

// ---- TROIList ----

void TROIList::Clear()
{
    // Clearing the list also clears the selection, which would otherwise name a missing ROI.
    items.clear();
    fSelectedROIIndex = -1;
}

TSimpleROI *TROIList::GetROIs(std::int32_t roiIndex) const
{
    // Also backs SelectedROI, so a selection of -1 yields null.
    return roiIndex >= 0 && roiIndex < Count() ? items[std::size_t(roiIndex)].get() : nullptr;
}

TSimpleROI *TROIList::GetBackgroundROI(std::int32_t chIndex) const
{
    // Returns the first background ROI of the channel; the setters below keep at most one per
    // channel.
    for (const auto &roi : items)
        if (roi->fchannel == chIndex && roi->fbBackground)
            return roi.get();
    return nullptr;
}

void TROIList::Append(std::unique_ptr<TSimpleROI> roi, std::int32_t chIndex, TColor roiColor)
{
    roi->fColor = roiColor;
    roi->fchannel = chIndex;
    // fROIIndex is the 1-based position in the list, while GetROIs and the selection use 0-based
    // indexes.
    roi->fROIIndex = Count() + 1;
    items.push_back(std::move(roi));
    // Every append clears the selection.
    fSelectedROIIndex = -1;
}

void TROIList::AddRectangularROI(std::int32_t chIndex, TRect rc, TColor roiColor)
{
    auto roi = std::make_unique<TRectangularROI>();
    NormalizeRect(rc);
    roi->roiRect = rc;
    Append(std::move(roi), chIndex, roiColor);
}

void TROIList::AddEllipticalROI(std::int32_t chIndex, TRect rc, TColor roiColor)
{
    auto roi = std::make_unique<TEllipticalROI>();
    NormalizeRect(rc);
    roi->roiRect = rc;
    // The region and its pixel table must be built before the ROI can be drawn, counted or
    // averaged.
    roi->FindPixels();
    Append(std::move(roi), chIndex, roiColor);
}

void TROIList::AddPolygonalROI(std::int32_t chIndex, const TPtsArray &vertice, TColor roiColor)
{
    auto roi = std::make_unique<TPolygonalROI>();
    roi->vertexPts = vertice;
    roi->FindPixels();
    Append(std::move(roi), chIndex, roiColor);
}

void TROIList::AddFreeHandROI(std::int32_t chIndex, const TPtsArray &vertice, TColor roiColor)
{
    auto roi = std::make_unique<TFreeHandROI>();
    roi->borderPts = vertice;
    roi->FindPixels();
    Append(std::move(roi), chIndex, roiColor);
}

void TROIList::AddObjectROI(std::int32_t chIndex, const TPtsArray &vertice, TColor roiColor)
{
    auto roi = std::make_unique<TObjectROI>();
    roi->ptsArray = vertice;
    // No pixels are computed here: the run cache is built on the first Runs call, and roiRect
    // keeps its default.
    Append(std::move(roi), chIndex, roiColor);
}

void TROIList::AddObjectROI(std::int32_t chIndex, TPtsArray &&vertice, TColor roiColor)
{
    auto roi = std::make_unique<TObjectROI>();
    // Takes over the caller's pixel list instead of copying it.
    roi->ptsArray = std::move(vertice);
    Append(std::move(roi), chIndex, roiColor);
}

void TROIList::AppendClone(const TSimpleROI &roi, std::int32_t chIndex)
{
    // Subclasses before their bases.
    if (const auto *f = dynamic_cast<const TFreeHandROI *>(&roi)) {
        AddFreeHandROI(chIndex, f->borderPts, roi.fColor);
    } else if (const auto *p = dynamic_cast<const TPolygonalROI *>(&roi)) {
        AddPolygonalROI(chIndex, p->vertexPts, roi.fColor);
    } else if (dynamic_cast<const TEllipticalROI *>(&roi)) {
        AddEllipticalROI(chIndex, roi.roiRect, roi.fColor);
    } else if (const auto *o = dynamic_cast<const TObjectROI *>(&roi)) {
        // Object ROIs are built here rather than through AddObjectROI so that the clone keeps the
        // source's rectangle.
        auto clone = std::make_unique<TObjectROI>();
        clone->ptsArray = o->ptsArray;
        clone->roiRect = o->roiRect;
        Append(std::move(clone), chIndex, roi.fColor);
    } else {
        // Every class not matched above is cloned from its rectangle.
        AddRectangularROI(chIndex, roi.roiRect, roi.fColor);
    }
}

void TROIList::RemoveSmallObjects(std::int32_t minArea)
{
    const auto small = [minArea](const std::unique_ptr<TSimpleROI> &r) {
        // Only object ROIs are removed; ROIs of other kinds stay whatever their pixel count.
        return dynamic_cast<const TObjectROI *>(r.get()) && r->PixelCount() < minArea;
    };
    items.erase(std::remove_if(items.begin(), items.end(), small), items.end());
    // Renumbering keeps fROIIndex equal to position + 1 after the removal.
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i]->fROIIndex = std::int32_t(i) + 1;
    fSelectedROIIndex = -1;
}

void TROIList::DeleteROI(std::int32_t index)
{
    if (index < 0 || index >= Count())
        return;
    items.erase(items.begin() + index);
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i]->fROIIndex = std::int32_t(i) + 1;
    fSelectedROIIndex = -1;
}

std::int32_t TROIList::ROIOfPt(std::int32_t chIndex, TPoint aPt) const
{
    // Returns the 0-based index of the first ROI on the channel that holds the point, or -1.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i]->fchannel == chIndex && items[i]->PtInROI(aPt))
            return std::int32_t(i);
    return -1;
}

TObjectROI *TROIList::PtInObject(TPoint aPt) const
{
    TObjectROI *found = nullptr;
    // Every channel is searched and the last match in the list wins, unlike ROIOfPt, which returns
    // the first.
    for (const auto &roi : items)
        if (auto *object = dynamic_cast<TObjectROI *>(roi.get()); object && object->PtInROI(aPt))
            found = object;
    return found;
}

void TROIList::SetLastROIAsBackground()
{
    if (items.empty())
        return;
    TSimpleROI *last = items.back().get();
    // Keeps one background ROI per channel: the others on the last ROI's channel lose the flag.
    for (const auto &roi : items)
        if (roi.get() != last && roi->fchannel == last->fchannel)
            roi->fbBackground = false;
    last->fbBackground = true;
}

void TROIList::ToggleBackground(std::int32_t roiIndex)
{
    TSimpleROI *target = GetROIs(roiIndex);
    if (!target)
        return;
    // Turning the flag on clears it on the channel's other ROIs; turning it off leaves them as
    // they are.
    if (!target->fbBackground)
        for (const auto &roi : items)
            if (roi.get() != target && roi->fchannel == target->fchannel)
                roi->fbBackground = false;
    target->fbBackground = !target->fbBackground;
}

// ---- averaging ----

double ROIAverage(const TImagingFrame *frame, const TSimpleROI &roi)
{
    if (!frame)
        return 0;
    const std::int64_t w = frame->Width();
    if (w <= 0)
        return 0;
    // Rows are limited to those the data actually holds. Example: 1000 samples, width 100 and
    // Height 12 give h = 10.
    const std::int64_t h = std::min<std::int64_t>(frame->Height(), std::int64_t(frame->data.size()) / w);
    // An exact integer sum: the mean is the same whatever the order of the rows.
    struct Total
    {
        const std::int16_t *data;
        std::int64_t w, sum = 0, count = 0;
    } total{frame->data.data(), w};
    // One reference captured, so that the visitor holds it without an allocation.
    roi.ForEachRowSpan(h, [&total](std::span<const Span> runs) {
        for (const Span &s : runs) {
            // Columns x0 .. x1 - 1 of row y, cut to the frame.
            const std::int64_t x0 = std::max<std::int64_t>(s.x0, 0);
            const std::int64_t x1 = std::min<std::int64_t>(s.x1, total.w);
            if (x0 >= x1)
                continue;
            // Row y starts at sample y * w; the sum covers columns x0 .. x1 - 1 of that row.
            total.sum += orlix::imaging::sumSamples(total.data + s.y * total.w + x0,
                                                    std::size_t(x1 - x0));
            total.count += x1 - x0;
        }
    });
    const std::int64_t sum = total.sum, count = total.count;
    // A ROI with no pixels inside the frame averages to 0 instead of dividing by zero.
    return count == 0 ? 0.0 : double(sum) / double(count);
}
