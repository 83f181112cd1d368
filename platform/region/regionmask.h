#pragma once
// Pixel masks of filled shapes, kept as per-row spans: the stand-in for the
// GDI regions the ROIs enumerate their pixels from. No widget module needed.
//
// Sampling rule: pixel (x, y) belongs to a shape when its centre
// (x + 0.5, y + 0.5) lies inside. Along a row the inside is a set of
// half-open intervals [a, b): a centre exactly on a crossing where the row
// enters the shape (a left crossing) is in, one on a crossing where it leaves
// (a right crossing) is out. Horizontal edges never cross a row of centres.
// So a shape given by the pixel edges left..right, top..bottom covers the
// columns left..right - 1 and rows top..bottom - 1: right and bottom edges
// are excluded, as GDI counts them.

#include <cstdint>
#include <vector>

namespace orlix::region {

struct Point
{
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// One run of pixels of row y: columns x0 .. x1 - 1.
struct Span
{
    std::int32_t y = 0;
    std::int32_t x0 = 0;
    std::int32_t x1 = 0;
};

// Right and bottom exclusive; all zero for an empty mask.
struct Box
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

class RegionMask
{
public:
    RegionMask() = default;

    // The ellipse inscribed in the pixel edges left..right, top..bottom
    // (corners in any order). Its work grows with the rectangle's height; a
    // rectangle wider or higher than 2^30 pixels gives an empty mask.
    static RegionMask ellipse(std::int32_t left, std::int32_t top, std::int32_t right,
                              std::int32_t bottom);
    // The polygon through the points and back to the first, filled where the
    // winding number is not zero (self-intersecting outlines included). Its
    // work grows with the vertex box's height times the number of points.
    static RegionMask polygon(const std::vector<Point> &points);

    // Rows ascending, spans of a row left to right, never touching or empty.
    const std::vector<Span> &spans() const { return m_spans; }
    bool isEmpty() const { return m_spans.empty(); }
    std::int64_t pixelCount() const;
    // The extent of the spans (GetRgnBox).
    Box box() const;
    bool contains(std::int32_t x, std::int32_t y) const;

private:
    std::vector<Span> m_spans;
};

} // namespace orlix::region
