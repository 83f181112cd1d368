#include "platform/region/regionmask.h"

#include <algorithm>
#include <cmath>

namespace orlix::region {

namespace {

using Wide = __int128;

// ceil(n / d) for d > 0.
std::int64_t ceilDiv(Wide n, Wide d)
{
    Wide q = n / d;
    if (n % d != 0 && n > 0)
        ++q;
    return std::int64_t(q);
}

struct Edge
{
    std::int64_t x1, y1, x2, y2;
    std::int64_t ymin, ymax; // rows ymin .. ymax - 1 have their centre line crossed
    int dir;
};

struct Crossing
{
    std::int64_t x; // first column whose centre lies at or right of the crossing
    int dir;
};

} // namespace

RegionMask RegionMask::ellipse(std::int32_t left, std::int32_t top, std::int32_t right,
                               std::int32_t bottom)
{
    RegionMask mask;
    const std::int64_t L = std::min(left, right), R = std::max(left, right);
    const std::int64_t T = std::min(top, bottom), B = std::max(top, bottom);
    const std::int64_t W = R - L, H = B - T;
    constexpr std::int64_t limit = std::int64_t(1) << 30;
    if (W == 0 || H == 0 || W > limit || H > limit)
        return mask;
    // In doubled coordinates relative to the centre, the centre of pixel (x, y)
    // is at (dx, dy) = (2x + 1 - L - R, 2y + 1 - T - B) and the ellipse is
    // dx^2 H^2 + dy^2 W^2 < W^2 H^2; exact integers decide the ties.
    const Wide W2 = Wide(W) * W, H2 = Wide(H) * H, WH2 = W2 * H2;
    for (std::int64_t y = T; y < B; ++y) {
        const std::int64_t dy = 2 * y + 1 - T - B;
        const Wide rest = WH2 - Wide(dy) * dy * W2;
        if (rest <= 0)
            continue;
        const auto in = [&](std::int64_t x) {
            const std::int64_t dx = 2 * x + 1 - L - R;
            const Wide lhs = Wide(dx) * dx * H2;
            return lhs < rest || (lhs == rest && dx < 0);
        };
        const double half = double(W) * std::sqrt(std::max(0.0, 1.0 - (double(dy) / double(H)) *
                                                                      (double(dy) / double(H))));
        const double mid = double(L + R - 1) / 2.0;
        std::int64_t x0 = std::clamp<std::int64_t>(std::int64_t(std::floor(mid - half / 2.0)), L, R - 1);
        std::int64_t x1 = std::clamp<std::int64_t>(std::int64_t(std::ceil(mid + half / 2.0)), L, R);
        while (x0 > L && in(x0 - 1))
            --x0;
        while (x0 < R && !in(x0))
            ++x0;
        x1 = std::max(x1, x0);
        while (x1 < R && in(x1))
            ++x1;
        while (x1 > x0 && !in(x1 - 1))
            --x1;
        if (x0 < x1)
            mask.m_spans.push_back({std::int32_t(y), std::int32_t(x0), std::int32_t(x1)});
    }
    return mask;
}

RegionMask RegionMask::polygon(const std::vector<Point> &points)
{
    RegionMask mask;
    std::vector<Edge> edges;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = points[i], b = points[(i + 1) % n];
        if (a.y == b.y)
            continue; // horizontal edges never cross a row of centres
        Edge e{a.x, a.y, b.x, b.y, std::min(a.y, b.y), std::max(a.y, b.y), b.y > a.y ? 1 : -1};
        edges.push_back(e);
    }
    std::sort(edges.begin(), edges.end(),
              [](const Edge &a, const Edge &b) { return a.ymin < b.ymin; });

    std::vector<const Edge *> active;
    std::vector<Crossing> crossings;
    std::size_t next = 0;
    std::int64_t y = edges.empty() ? 0 : edges.front().ymin;
    while (next < edges.size() || !active.empty()) {
        if (active.empty())
            y = std::max(y, edges[next].ymin);
        while (next < edges.size() && edges[next].ymin <= y)
            active.push_back(&edges[next++]);
        std::erase_if(active, [y](const Edge *e) { return e->ymax <= y; });
        if (active.empty())
            continue;

        crossings.clear();
        for (const Edge *e : active) {
            // (X - 0.5) * D with D = 2 (y2 - y1), X the crossing at y + 0.5.
            Wide d = 2 * Wide(e->y2 - e->y1);
            Wide num = Wide(2 * e->x1 - 1) * (e->y2 - e->y1) + Wide(2 * y + 1 - 2 * e->y1) * (e->x2 - e->x1);
            if (d < 0) {
                d = -d;
                num = -num;
            }
            crossings.push_back({ceilDiv(num, d), e->dir});
        }
        // The winding number at column x sums the crossings whose first column
        // is at most x, so crossings sharing a column may come in any order.
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing &a, const Crossing &b) { return a.x < b.x; });
        int winding = 0;
        std::size_t i = 0;
        while (i < crossings.size()) {
            const std::int64_t x = crossings[i].x;
            const bool wasIn = winding != 0;
            while (i < crossings.size() && crossings[i].x == x)
                winding += crossings[i++].dir;
            if (!wasIn && winding != 0) {
                mask.m_spans.push_back({std::int32_t(y), std::int32_t(x), std::int32_t(x)});
            } else if (wasIn && winding == 0) {
                Span &s = mask.m_spans.back();
                s.x1 = std::int32_t(x);
                if (s.x1 == s.x0)
                    mask.m_spans.pop_back();
            }
        }
        ++y;
    }
    return mask;
}

std::int64_t RegionMask::pixelCount() const
{
    std::int64_t count = 0;
    for (const Span &s : m_spans)
        count += std::int64_t(s.x1) - s.x0;
    return count;
}

Box RegionMask::box() const
{
    if (m_spans.empty())
        return {};
    Box b{m_spans.front().x0, m_spans.front().y, m_spans.front().x1, m_spans.back().y + 1};
    for (const Span &s : m_spans) {
        b.left = std::min(b.left, s.x0);
        b.right = std::max(b.right, s.x1);
    }
    return b;
}

bool RegionMask::contains(std::int32_t x, std::int32_t y) const
{
    auto it = std::lower_bound(m_spans.begin(), m_spans.end(), y,
                               [](const Span &s, std::int32_t row) { return s.y < row; });
    for (; it != m_spans.end() && it->y == y; ++it)
        if (x >= it->x0 && x < it->x1)
            return true;
    return false;
}

} // namespace orlix::region
