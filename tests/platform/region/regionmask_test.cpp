/*
 * Checks masks built from polygons and ellipses against a Python oracle and against fixed cases.
 * The test feeds the oracle one text line per random shape and reads back one line of pixels per
 * shape, which must equal pixelList of the matching mask. The oracle sorts each line's pixels by
 * y, then x, so spans must come in that order. The fixed cases pin down the edge rules, the
 * exclusive bounding box and exact handling of huge coordinates.
 */
#include "platform/region/regionmask.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace orlix::region;

namespace {

// Expands each half-open span [x0, x1) on row y into one "x:y " entry per pixel, so a span with
// x0=2, x1=5 and y=1 gives "2:1 3:1 4:1 ". An empty mask gives an empty string, which matches an
// oracle line with no pixels.
std::string pixelList(const RegionMask &mask)
{
    std::string s;
    for (const Span &sp : mask.spans())
        for (std::int32_t x = sp.x0; x < sp.x1; ++x)
            s += std::to_string(x) + ':' + std::to_string(sp.y) + ' ';
    return s;
}

// Every pixel centre is tested on its own: winding number by counting the
// edges crossed at or left of the centre, ellipse by its equation; exact
// integers in doubled coordinates, the same tie rule as the masks.
const char *const kOracle = R"(
import sys
import numpy as np
for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    v = np.array([int(t) for t in f[1:]], dtype=np.int64)
    if f[0] == 'E':
        L, R = sorted((v[0], v[2])); T, B = sorted((v[1], v[3]))
        xs, ys = np.arange(L - 2, R + 2), np.arange(T - 2, B + 2)
        X, Y = np.meshgrid(xs, ys)
        W, H = R - L, B - T
        dx, dy = 2 * X + 1 - L - R, 2 * Y + 1 - T - B
        lhs, rhs = dx * dx * H * H + dy * dy * W * W, W * W * H * H
        inside = ((lhs < rhs) | ((lhs == rhs) & (dx < 0))) & (W > 0) & (H > 0)
    else:
        px, py = v[0::2], v[1::2]
        xs = np.arange(px.min() - 2, px.max() + 2)
        ys = np.arange(py.min() - 2, py.max() + 2)
        X, Y = np.meshgrid(xs, ys)
        CX, CY = 2 * X + 1, 2 * Y + 1
        wind = np.zeros(X.shape, dtype=np.int64)
        n = len(px)
        for i in range(n):
            x1, y1, x2, y2 = px[i], py[i], px[(i + 1) % n], py[(i + 1) % n]
            if y1 == y2:
                continue
            crosses = (CY > 2 * min(y1, y2)) & (CY < 2 * max(y1, y2))
            # sign of (X_cross - centre) times 2 (y2 - y1)
            s = 2 * x1 * (y2 - y1) + (CY - 2 * y1) * (x2 - x1) - CX * (y2 - y1)
            left = (s <= 0) if y2 > y1 else (s >= 0)
            wind += np.where(crosses & left, 1 if y2 > y1 else -1, 0)
        inside = wind != 0
    yy, xx = np.nonzero(inside)
    order = np.lexsort((xx, yy))
    print(''.join('%d:%d ' % (xs[xx[k]], ys[yy[k]]) for k in order))
)";

} // namespace

TEST(RegionMask, MatchesWindingOracleAtPixelCentres)
{
    // The fixed seed makes the same 300 shapes each run, so a failing shape index can be repeated.
    std::mt19937 rng(20);
    std::uniform_int_distribution<int> coord(-5, 30), count(3, 9);
    std::string input;
    std::vector<RegionMask> masks;
    for (int k = 0; k < 300; ++k) {
        // Every third shape is an ellipse given by two corners in any order; the rest are polygons
        // of 3 to 9 vertices. Each shape is appended to input in the same order as masks, so
        // output line k answers mask k.
        if (k % 3 == 0) {
            const int l = coord(rng), t = coord(rng), r = coord(rng), b = coord(rng);
            input += "E " + std::to_string(l) + ' ' + std::to_string(t) + ' ' + std::to_string(r) +
                     ' ' + std::to_string(b) + '\n';
            masks.push_back(RegionMask::ellipse(l, t, r, b));
        } else {
            // Random vertices make self-intersecting outlines most of the time.
            std::vector<Point> pts(std::size_t(count(rng)));
            input += 'P';
            for (Point &p : pts) {
                p = {coord(rng), coord(rng)};
                input += ' ' + std::to_string(p.x) + ' ' + std::to_string(p.y);
            }
            input += '\n';
            masks.push_back(RegionMask::polygon(pts));
        }
    }
    const auto r = orlix::test::runPython(QString::fromLatin1(kOracle), {},
                                          QByteArray::fromStdString(input));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> lines = r.out.split('\n');
    // Splitting on '\n' leaves an empty piece after the final newline, so there can be more lines
    // than masks; only the first masks.size() lines are compared.
    ASSERT_GE(lines.size(), qsizetype(masks.size()));
    for (std::size_t k = 0; k < masks.size(); ++k)
        EXPECT_EQ(pixelList(masks[k]), lines[qsizetype(k)].toStdString()) << "shape " << k;
}

TEST(RegionMask, RightAndBottomEdgesExcludedAndBoxExclusive)
{
    struct Case
    {
        const char *name;
        RegionMask mask;
        std::int64_t pixels;
        Box box;
    };
    // The 4x4 ellipse loses its four corner pixels. For the top-left one, dx = dy = -3 gives 9·16
    // + 9·16 = 288 > 256, so it is outside, while dx=-1, dy=-3 gives 160 < 256 and is inside: 16 -
    // 4 = 12 pixels remain. Shapes with no area expect a count of 0 and a default Box.
    const Case cases[] = {
        {"square 4x3", RegionMask::polygon({{0, 0}, {4, 0}, {4, 3}, {0, 3}}), 12, {0, 0, 4, 3}},
        {"same square clockwise", RegionMask::polygon({{0, 0}, {0, 3}, {4, 3}, {4, 0}}), 12, {0, 0, 4, 3}},
        {"ellipse 4x4 at (2,3)", RegionMask::ellipse(2, 3, 6, 7), 12, {2, 3, 6, 7}},
        {"ellipse corners swapped", RegionMask::ellipse(6, 7, 2, 3), 12, {2, 3, 6, 7}},
        {"ellipse 1x1", RegionMask::ellipse(5, 5, 6, 6), 1, {5, 5, 6, 6}},
        {"flat ellipse", RegionMask::ellipse(0, 0, 9, 0), 0, {}},
        {"line polygon", RegionMask::polygon({{0, 0}, {10, 10}}), 0, {}},
        {"two vertices only", RegionMask::polygon({{1, 1}, {1, 8}}), 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.mask.pixelCount(), c.pixels);
        const Box b = c.mask.box();
        EXPECT_EQ(b.left, c.box.left);
        EXPECT_EQ(b.top, c.box.top);
        EXPECT_EQ(b.right, c.box.right);
        EXPECT_EQ(b.bottom, c.box.bottom);
    }
    const RegionMask star = RegionMask::polygon({{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}});
    EXPECT_TRUE(star.contains(10, 10)); // the inner pentagon winds twice and stays filled
    const RegionMask square = RegionMask::polygon({{0, 0}, {4, 0}, {4, 3}, {0, 3}});
    EXPECT_TRUE(square.contains(0, 0));
    EXPECT_TRUE(square.contains(3, 2));
    // Pixel (4, 2) has its centre at x = 4.5, to the right of the edge at x = 4. Likewise the
    // centre of (3, 3) lies below the bottom edge at y = 3.
    EXPECT_FALSE(square.contains(4, 2));
    EXPECT_FALSE(square.contains(3, 3));
}

TEST(RegionMask, HugeCoordinatesStayExact)
{
    // Products of int32 differences need more than 64 bits.
    const std::int32_t big = 2000000000;
    // The width of 4e9 does not fit in int32, although both ends do. Rows 0 and 1 must still give
    // exactly one span each, reaching from -big to big.
    const RegionMask m = RegionMask::polygon({{-big, 0}, {big, 0}, {big, 2}, {-big, 2}});
    ASSERT_EQ(m.spans().size(), 2u);
    EXPECT_EQ(m.spans()[0].x0, -big);
    EXPECT_EQ(m.spans()[0].x1, big);
    EXPECT_TRUE(RegionMask::ellipse(-big, 0, big, 2).isEmpty()); // wider than 2^30
}
