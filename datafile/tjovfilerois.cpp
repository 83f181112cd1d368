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

// The order in which the fill visits a pixel's neighbours.
constexpr std::array<std::array<int, 2>, 8> Neighbours{{
    {-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1},
}};

// Grows the object of seed (x, y) by an 8-neighbour flood fill in depth-first
// order: each neighbour's whole fill ends before the next neighbour is tried.
// The stack lives on the heap, since one object may cover the whole frame;
// every entry is a pixel and the neighbour it tries next.
class ObjectFill
{
public:
    ObjectFill(std::vector<std::int16_t> &tmpl, std::int32_t w, std::int32_t h,
               std::int32_t threshold)
        : m_tmpl(tmpl), m_w(w), m_h(h), m_threshold(threshold)
    {
    }

    // The object's pixels in the order visited; empty when the seed is not
    // part of an object.
    TPtsArray fill(std::int32_t x, std::int32_t y)
    {
        TPtsArray pixels;
        if (!take(x, y, pixels))
            return pixels;
        while (!m_stack.empty()) {
            Entry &top = m_stack.back();
            if (top.next == Neighbours.size()) {
                m_stack.pop_back();
                continue;
            }
            const auto [dx, dy] = Neighbours[top.next++];
            take(top.x + dx, top.y + dy, pixels);
        }
        return pixels;
    }

private:
    struct Entry
    {
        std::int32_t x, y;
        std::size_t next;
    };

    bool take(std::int32_t x, std::int32_t y, TPtsArray &pixels)
    {
        if (x < 0 || y < 0 || x >= m_w || y >= m_h)
            return false;
        std::int16_t &v = m_tmpl[std::size_t(y) * std::size_t(m_w) + std::size_t(x)];
        if (v < m_threshold)
            return false;
        v = Visited;
        pixels.push_back({x, y});
        m_stack.push_back({x, y, 0});
        return true;
    }

    std::vector<std::int16_t> &m_tmpl;
    std::int32_t m_w, m_h, m_threshold;
    std::vector<Entry> m_stack;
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
    if (n == 0)
        return;

    // The template: the mean of the frames, truncated toward zero; 64-bit
    // sums, as 32 bits overflow after about 65 500 frames of 16-bit data.
    std::vector<std::int64_t> sums(n, 0);
    for (std::int32_t f = templateFrom; f <= templateTo; ++f) {
        const std::int16_t *s = ChannelSamples(f, chIndex);
        if (!s)
            return;
        for (std::size_t i = 0; i < n; ++i)
            sums[i] += s[i];
    }
    const std::int64_t count = std::int64_t(templateTo) - templateFrom + 1;
    std::vector<std::int16_t> tmpl(n);
    for (std::size_t i = 0; i < n; ++i)
        tmpl[i] = std::int16_t(sums[i] / count);
    sums = {};

    ObjectFill fill(tmpl, w, h, threshold);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            if (TPtsArray pixels = fill.fill(x, y); !pixels.empty())
                ROIList.AddObjectROI(chIndex, std::move(pixels), roiColor);

    ROIList.RemoveSmallObjects(minArea);
}
