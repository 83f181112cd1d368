// TJovFile: ROI detection and copies of ROIs onto the other channels.

#include "datafile/tjovfile.h"

#include "datafile/troilist.h"
#include "platform/base/alignedarray.h"

#include <algorithm>
#include <array>
#include <cstring>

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

// Grows the object of a seed pixel by an 8-neighbour flood fill in
// depth-first order: each neighbour's whole fill ends before the next
// neighbour is tried, in the order (x-1, y-1), (x, y-1), (x+1, y-1), (x-1, y),
// (x+1, y), (x-1, y+1), (x, y+1), (x+1, y+1).
//
// The fill runs once per pixel of the frame, so it is shaped for speed and
// for little memory (a fresh page costs more than the work on its pixels):
// - the thresholded template is one byte per pixel (1 = not yet given to an
//   object) with a border of 0, so a neighbour is an index step with no
//   bounds to check;
// - the stack holds one byte per pixel of the path from the seed: the
//   neighbour that pixel tries next. The path's last pixel is kept as index
//   and coordinates; going back to its parent undoes the step the parent
//   took, which is the parent's entry less one. It lives on the heap, since
//   one object may cover the whole frame;
// - the pixel buffer is sized once for every pixel left, so it is never
//   copied as it grows;
// - all of them ask for large pages, and the mask and the path start on a
//   large-page boundary so that the whole of them can have one.
class ObjectFill
{
public:
    ObjectFill(std::int32_t w, std::int32_t h)
        : m_stride(std::int64_t(w) + 2), m_maskSize(std::size_t(m_stride) * (std::size_t(h) + 2)),
          m_mask(orlix::allocateLargePages<std::uint8_t>(m_maskSize)),
          m_steps{-m_stride - 1, -m_stride, -m_stride + 1, -1, 1,
                  m_stride - 1,  m_stride,  m_stride + 1}
    {
        std::memset(m_mask.get(), 0, m_maskSize);
    }

    // The w bytes of row y, set to 1 by the caller where the template reaches
    // the threshold; then start() with the number of pixels set.
    std::uint8_t *row(std::int32_t y)
    {
        return m_mask.get() + std::size_t((std::int64_t(y) + 1) * m_stride + 1);
    }

    void start(std::size_t marked)
    {
        m_left = marked;
        m_path = orlix::allocateLargePages<std::uint8_t>(marked);
        freshBuffer();
    }

    // The pixels of the object whose first pixel is (x, y), which must be set,
    // in the order visited.
    TPtsArray fill(std::int32_t x, std::int32_t y)
    {
        // Locals, so that the compiler need not reload them after every byte
        // stored into the mask.
        std::uint8_t *const mask = m_mask.get();
        std::uint8_t *const path = m_path.get();
        TPoint *const first = m_pixels.data();
        const std::array<std::int64_t, 8> steps = m_steps;
        TPoint *out = first;
        std::int64_t index = (std::int64_t(y) + 1) * m_stride + x + 1;
        std::size_t depth = 0; // pixels of the path before its last one
        unsigned next = 0;     // the neighbour the path's last pixel tries next
        mask[index] = 0;
        *out++ = {x, y};
        for (;;) {
            while (next < 8 && !mask[index + steps[next]])
                ++next;
            if (next < 8) {
                // On to that neighbour; this pixel goes on with the next one later.
                path[depth++] = std::uint8_t(next + 1);
                index += steps[next];
                x += Dx[next];
                y += Dy[next];
                mask[index] = 0;
                *out++ = {x, y};
                next = 0;
            } else if (depth > 0) {
                // Back to the parent: undo the step it took.
                next = path[--depth];
                index -= steps[next - 1];
                x -= Dx[next - 1];
                y -= Dy[next - 1];
            } else {
                break;
            }
        }
        const auto count = std::size_t(out - first);
        m_left -= count;
        return handOver(count);
    }

private:
    static constexpr std::int32_t Dx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    static constexpr std::int32_t Dy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

    // Room for every pixel left.
    void freshBuffer()
    {
        m_pixels = TPtsArray();
        m_pixels.reserve(m_left);
        orlix::adviseLargePages(m_pixels.data(), m_left * sizeof(TPoint));
        m_pixels.resize(m_left);
    }

    // An object that fills at least half of the buffer takes the buffer (it
    // has no more spare room than a grown vector would), and a new one is
    // made for the pixels left; a smaller object is copied out and the
    // buffer serves the next one.
    TPtsArray handOver(std::size_t count)
    {
        if (count * 2 < m_pixels.size())
            return TPtsArray(m_pixels.begin(), m_pixels.begin() + std::ptrdiff_t(count));
        TPtsArray object = std::move(m_pixels);
        object.resize(count);
        freshBuffer();
        return object;
    }

    std::int64_t m_stride;
    std::size_t m_maskSize;
    orlix::AlignedArray<std::uint8_t> m_mask;
    std::array<std::int64_t, 8> m_steps;
    orlix::AlignedArray<std::uint8_t> m_path; // one entry per pixel of the path
    TPtsArray m_pixels;                      // sized for every pixel left
    std::size_t m_left = 0; // pixels set and not yet given to an object
};

} // namespace

void TJovFile::DetectROIs(TROIList &ROIList, int chIndex, std::int32_t /*fromFrame*/,
                          std::int32_t /*toFrame*/, std::int32_t threshold, std::int32_t minArea,
                          std::int32_t templateFrom, std::int32_t templateTo, TColor roiColor)
{
    // A threshold at or below -32768, which every sample reaches, detects
    // nothing rather than one object of the whole frame.
    if (threshold <= -32768 || templateFrom < 0 || templateTo < templateFrom ||
        !GetScanningChsEnabled(chIndex))
        return;
    const std::int32_t w = FrameWidth(), h = FrameHeight();
    const std::size_t n = std::size_t(std::max(w, 0)) * std::max(h, 0);
    if (n == 0)
        return;

    // The template: the mean of the frames, truncated toward zero; 64-bit
    // sums, as 32 bits overflow after about 65 500 frames of 16-bit data. Its
    // pixels are compared with the threshold as they are made.
    ObjectFill fill(w, h);
    const std::int64_t count = std::int64_t(templateTo) - templateFrom + 1;
    std::vector<std::int64_t> sums(count > 1 ? n : 0, 0);
    const std::int16_t *single = nullptr;
    for (std::int32_t f = templateFrom; f <= templateTo; ++f) {
        const std::int16_t *s = ChannelSamples(f, chIndex);
        if (!s)
            return;
        if (count == 1)
            single = s;
        else
            for (std::size_t i = 0; i < n; ++i)
                sums[i] += s[i];
    }
    std::size_t marked = 0;
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint8_t *row = fill.row(y);
        const std::size_t first = std::size_t(y) * std::size_t(w);
        if (single)
            for (std::int32_t x = 0; x < w; ++x)
                marked += row[x] = single[first + std::size_t(x)] >= threshold;
        else
            for (std::int32_t x = 0; x < w; ++x)
                marked += row[x] =
                    std::int16_t(sums[first + std::size_t(x)] / count) >= threshold;
    }
    sums = {};

    fill.start(marked);
    for (std::int32_t y = 0; y < h; ++y) {
        const std::uint8_t *row = fill.row(y);
        for (const std::uint8_t *p = row; (p = std::find(p, row + w, 1)) != row + w; ++p)
            ROIList.AddObjectROI(chIndex, fill.fill(std::int32_t(p - row), y), roiColor);
    }

    ROIList.RemoveSmallObjects(minArea);
}
