#include "platform/imaging/medianfilter.h"

#include "platform/imaging/regionsource_p.h"
#include "platform/imaging/simdkernels_p.h"

#include <array>
#include <memory>

namespace orlix::imaging {
namespace {

constexpr int kMaxMaskSide = 255; // 255 x 255 samples still fit the 16-bit bin counts

// Counts of the samples under the mask: 4096 coarse bins of 16 values each over
// 65536 fine bins. The median's coarse bin is tracked as the window slides, so
// finding it is a short walk and the fine search looks at 16 bins at most.
class SlidingHistogram
{
public:
    explicit SlidingHistogram(int rank) : m_rank(rank) {}

    void add(std::uint16_t v)
    {
        ++m_coarse[v >> 4];
        ++m_fine[v];
        if ((v >> 4) < m_pivot)
            ++m_below;
    }

    void remove(std::uint16_t v)
    {
        --m_coarse[v >> 4];
        --m_fine[v];
        if ((v >> 4) < m_pivot)
            --m_below;
    }

    std::uint16_t median()
    {
        while (m_below + m_coarse[m_pivot] <= m_rank)
            m_below += m_coarse[m_pivot++];
        while (m_below > m_rank)
            m_below -= m_coarse[--m_pivot];
        int left = m_rank - m_below;
        int value = m_pivot << 4;
        while (left >= m_fine[value])
            left -= m_fine[value++];
        return std::uint16_t(value);
    }

private:
    std::array<std::uint16_t, 4096> m_coarse{};
    std::array<std::uint16_t, 65536> m_fine{};
    int m_rank;
    int m_pivot = 0;
    int m_below = 0; // samples in the coarse bins below m_pivot
};

} // namespace

Status medianFilter16u(const std::uint16_t *src, int srcStep, std::uint16_t *dst, int dstStep,
                       Size roi, Size mask, Point anchor)
{
    if (mask.width <= 0 || mask.height <= 0 || mask.width % 2 == 0 || mask.height % 2 == 0 ||
        mask.width > kMaxMaskSide || mask.height > kMaxMaskSide)
        return Status::BadMask;
    if (anchor.x < 0 || anchor.x >= mask.width || anchor.y < 0 || anchor.y >= mask.height)
        return Status::BadAnchor;
    const std::int64_t windowWidth = std::int64_t(roi.width) + mask.width - 1;
    if (windowWidth > INT32_MAX)
        return Status::BadSize;
    if (Status s = detail::checkFilterArgs(src, srcStep, dst, dstStep, roi, int(windowWidth));
        s != Status::Ok)
        return s;

    const detail::SourceWindow<std::uint16_t> window(
        src, srcStep, dst, dstStep, roi, anchor,
        Point{mask.width - 1 - anchor.x, mask.height - 1 - anchor.y});
    const std::uint16_t *in = window.origin();
    const std::ptrdiff_t stride = window.stride();
    const std::ptrdiff_t dstStride = dstStep / 2;

    // The small square masks go through a sorting network over vector lanes.
    if (mask.width == mask.height && (mask.width == 3 || mask.width == 5)) {
        const detail::SimdKernels &k = detail::simdKernels();
        (mask.width == 3 ? k.median3 : k.median5)(in, stride, dst, dstStride, roi);
        return Status::Ok;
    }

    auto hist = std::make_unique<SlidingHistogram>((mask.width * mask.height - 1) / 2);
    auto addColumn = [&](int x, int y, bool adding) {
        const std::uint16_t *p = in + std::ptrdiff_t(y) * stride + x;
        for (int i = 0; i < mask.height; ++i, p += stride)
            adding ? hist->add(*p) : hist->remove(*p);
    };
    auto addRow = [&](int x, int y, bool adding) {
        const std::uint16_t *p = in + std::ptrdiff_t(y) * stride + x;
        for (int i = 0; i < mask.width; ++i)
            adding ? hist->add(p[i]) : hist->remove(p[i]);
    };

    for (int y = 0; y < mask.height; ++y)
        addRow(0, y, true);
    // Serpentine walk: left to right on even rows, right to left on odd ones, so
    // the window only ever moves by one sample.
    int x = 0;
    for (int y = 0; y < roi.height; ++y) {
        if (y > 0) {
            addRow(x, y - 1, false);
            addRow(x, y + mask.height - 1, true);
        }
        const int dir = (y % 2 == 0) ? 1 : -1;
        std::uint16_t *out = dst + std::ptrdiff_t(y) * dstStride;
        for (int n = 0;; ++n) {
            out[x] = hist->median();
            if (n == roi.width - 1)
                break;
            if (dir > 0) {
                addColumn(x, y, false);
                addColumn(x + mask.width, y, true);
            } else {
                addColumn(x + mask.width - 1, y, false);
                addColumn(x - 1, y, true);
            }
            x += dir;
        }
    }
    return Status::Ok;
}

} // namespace orlix::imaging
