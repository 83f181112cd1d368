// TJovFile: ROI detection and copies of ROIs onto the other channels.

#include "datafile/tjovfile.h"

#include "datafile/troilist.h"

#include <algorithm>
#include <array>

void TJovFile::CloneROIs(TROIList &ROIList, std::int32_t fromIndex)
{
    const std::int32_t last = ROIList.Count() - 1;
    for (std::int32_t i = std::max(fromIndex, 0); i <= last; ++i) {
        const TSimpleROI *roi = ROIList.GetROIs(i);
        for (int c = 0; c < ScanningChCount; ++c)
            if (GetScanningChsEnabled(c) && c != roi->Channel())
                ROIList.AppendClone(*roi, c);
    }
}

namespace {

// Pixels of the template already given to an object.
constexpr std::int16_t Visited = -32768;

// Grows the object of a seed pixel by an 8-neighbour flood fill in
// depth-first order: each neighbour's whole fill ends before the next
// neighbour is tried, in the order (x-1, y-1), (x, y-1), (x+1, y-1), (x-1, y),
// (x+1, y), (x-1, y+1), (x, y+1), (x+1, y+1). The template carries a border of
// visited pixels, so a neighbour is an index step with no bounds to check.
// The stack lives on the heap, since one object may cover the whole frame;
// an entry packs a pixel's index with the neighbour it tries next.
class ObjectFill
{
public:
    // The w x h template with a one-pixel border; values below threshold
    // belong to no object.
    ObjectFill(std::vector<std::int16_t> &&framed, std::int32_t w, std::int32_t threshold)
        : m_tmpl(std::move(framed)), m_stride(std::int64_t(w) + 2), m_threshold(threshold),
          m_steps{-m_stride - 1, -m_stride, -m_stride + 1, -1, 1, m_stride - 1, m_stride,
                  m_stride + 1}
    {
    }

    static std::vector<std::int16_t> framedTemplate(std::int32_t w, std::int32_t h)
    {
        return std::vector<std::int16_t>((std::size_t(w) + 2) * (std::size_t(h) + 2), Visited);
    }
    std::int16_t &at(std::int32_t x, std::int32_t y)
    {
        return m_tmpl[std::size_t((std::int64_t(y) + 1) * m_stride + x + 1)];
    }

    // The object's pixels in the order visited; empty when the seed is not
    // part of an object.
    TPtsArray fill(std::int32_t x, std::int32_t y)
    {
        TPtsArray pixels;
        const std::uint32_t seed = std::uint32_t((std::int64_t(y) + 1) * m_stride + x + 1);
        if (!take(seed, pixels))
            return pixels;
        while (!m_stack.empty()) {
            std::uint32_t &top = m_stack.back();
            const std::uint32_t next = top & NextMask;
            if (next == 8) {
                m_stack.pop_back();
                continue;
            }
            ++top;
            take(std::uint32_t(std::int64_t(top >> NextBits) + m_steps[next]), pixels);
        }
        return pixels;
    }

private:
    static constexpr unsigned NextBits = 4;
    static constexpr std::uint32_t NextMask = (1u << NextBits) - 1;

    bool take(std::uint32_t index, TPtsArray &pixels)
    {
        std::int16_t &v = m_tmpl[index];
        if (v < m_threshold)
            return false;
        v = Visited;
        const auto row = std::int64_t(index) / m_stride;
        pixels.push_back(
            {std::int32_t(std::int64_t(index) - row * m_stride - 1), std::int32_t(row - 1)});
        m_stack.push_back(index << NextBits);
        return true;
    }

    std::vector<std::int16_t> m_tmpl;
    std::int64_t m_stride;
    std::int32_t m_threshold;
    std::array<std::int64_t, 8> m_steps;
    std::vector<std::uint32_t> m_stack;
};

} // namespace

void TJovFile::DetectROIs(TROIList &ROIList, int chIndex, std::int32_t /*fromFrame*/,
                          std::int32_t /*toFrame*/, std::int32_t threshold, std::int32_t minArea,
                          std::int32_t templateFrom, std::int32_t templateTo, TColor roiColor)
{
    // The visited marker must stay below the threshold, or marked pixels
    // would pass again.
    if (threshold <= Visited || templateFrom < 0 || templateTo < templateFrom ||
        !GetScanningChsEnabled(chIndex))
        return;
    const std::int32_t w = FrameWidth(), h = FrameHeight();
    const std::size_t n = std::size_t(std::max(w, 0)) * std::max(h, 0);
    // The fill's stack packs a pixel index in 28 bits; a document's frames
    // are far smaller.
    if (n == 0 || (std::uint64_t(w) + 2) * (std::uint64_t(h) + 2) >= (std::uint64_t(1) << 28))
        return;

    // The template: the mean of the frames, truncated toward zero; 64-bit
    // sums, as 32 bits overflow after about 65 500 frames of 16-bit data.
    std::vector<std::int16_t> framed = ObjectFill::framedTemplate(w, h);
    const std::int64_t count = std::int64_t(templateTo) - templateFrom + 1;
    std::vector<std::int64_t> sums(count > 1 ? n : 0, 0);
    const auto rowOf = [&](std::vector<std::int16_t> &t, std::int32_t y) {
        return t.data() + (std::size_t(y) + 1) * (std::size_t(w) + 2) + 1;
    };
    for (std::int32_t f = templateFrom; f <= templateTo; ++f) {
        const std::int16_t *s = ChannelSamples(f, chIndex);
        if (!s)
            return;
        if (count == 1) {
            for (std::int32_t y = 0; y < h; ++y)
                std::copy_n(s + std::size_t(y) * std::size_t(w), w, rowOf(framed, y));
        } else {
            for (std::size_t i = 0; i < n; ++i)
                sums[i] += s[i];
        }
    }
    if (count > 1)
        for (std::int32_t y = 0; y < h; ++y) {
            std::int16_t *row = rowOf(framed, y);
            for (std::int32_t x = 0; x < w; ++x)
                row[x] = std::int16_t(sums[std::size_t(y) * std::size_t(w) + std::size_t(x)] /
                                      count);
        }
    sums = {};

    ObjectFill fill(std::move(framed), w, threshold);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            if (fill.at(x, y) >= threshold)
                ROIList.AddObjectROI(chIndex, fill.fill(x, y), roiColor);

    ROIList.RemoveSmallObjects(minArea);
}
