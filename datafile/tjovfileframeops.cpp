// TJovFile: frame arithmetic into workspaces.

#include "datafile/tjovfile.h"

#include "common/numeric.h"
#include "datafile/ijovfilewindowfactory.h"
#include "datafile/timagingframegroup.h"
#include "platform/com/oleauto.h"

#include <algorithm>
#include <limits>

namespace {

// Results of the frame arithmetic are signed 12-bit data.
std::int16_t clamp12(double value)
{
    // Clamps before rounding, so the result always fits the signed 12-bit range: 2047.6 becomes
    // 2047 and -3000 becomes -2048.
    return std::int16_t(Round(std::clamp(value, -2048.0, 2047.0)));
}

// Caps only from above, so negative samples pass through unchanged: 3000 becomes 2047 and -5 stays
// -5.
std::int16_t top2047(std::int32_t value)
{
    return std::int16_t(std::min(value, 2047));
}

} // namespace

// The checks short-circuit, so a null dest returns false before it is dereferenced. The range must
// satisfy 0 <= fromFrame <= toFrame < FrameCount().
bool TJovFile::IsOperationOK(int chIndex, std::int32_t fromFrame, std::int32_t toFrame,
                             const TJovFile *dest) const
{
    return GetScanningChsEnabled(chIndex) && fromFrame >= 0 && fromFrame <= toFrame &&
           toFrame < FrameCount() && dest && dest->IsWorkspace();
}

// An empty document accepts any frame size. For any other document, a size mismatch shows the
// error box to the user and returns false.
bool TJovFile::SizeOfFrameCompatible(std::int32_t width, std::int32_t height)
{
    if (FrameCount() == 0 || (FrameWidth() == width && FrameHeight() == height))
        return true;
    m_ui.ShowErrorBox(QStringLiteral(
        "Operation not possible.\r\nDestination workspace has different frame size."));
    return false;
}

// Returns null when the frame is missing, the frame size is not positive, or the frame holds fewer
// than width x height samples. A caller that gets a non-null pointer may therefore read exactly
// that many samples. The product is taken in 64 bits so that it cannot overflow.
const std::int16_t *TJovFile::ChannelSamples(std::int32_t frameIndex, int chIndex)
{
    const TImagingFrame *frame = ChannelFrame(frameIndex, chIndex);
    const std::int64_t n = std::int64_t(FrameWidth()) * FrameHeight();
    if (!frame || n <= 0 || std::int64_t(frame->data.size()) < n)
        return nullptr;
    return frame->data.data();
}

// Only channel 0 of the new group gets samples, w x h zeros. The raw pointer is taken before the
// group is moved into the list. AddFrameGroup may decline the group, which the unchanged frame
// count reveals, and then null is returned.
TDataArray *TJovFile::AppendOpFrame(std::int32_t w, std::int32_t h)
{
    auto group = TImagingFrameGroup::CreateForOp(this);
    group->SetFrameWidth(w);
    group->SetFrameHeight(h);
    TImagingFrameGroup *added = group.get();
    const std::int32_t before = FrameCount();
    AddFrameGroup(std::move(group));
    if (FrameCount() == before)
        return nullptr;
    TDataArray &samples = added->channels[0]->data;
    samples.assign(std::size_t(w) * std::size_t(h), 0);
    return &samples;
}

// Each pixel's samples are summed over the range and divided by the frame count. Example: samples
// 3 and 4 give 7 / 2 = 3, and -3 and -4 give -3. A missing frame ends the call before anything is
// appended to dest. Because every read finishes first, dest may be this document.
void TJovFile::AverageFrames(int chIndex, std::int32_t fromFrame, std::int32_t toFrame,
                             TJovFile &dest)
{
    if (fromFrame < 0 || toFrame < fromFrame)
        return;
    // A negative width or height gives n = 0.
    const std::size_t n = std::size_t(std::max(FrameWidth(), 0)) * std::max(FrameHeight(), 0);
    // 64-bit sums: 32 bits overflow after about 65 500 frames of 16-bit data.
    std::vector<std::int64_t> sums(n, 0);
    for (std::int32_t f = fromFrame; f <= toFrame; ++f) {
        const std::int16_t *s = ChannelSamples(f, chIndex);
        if (!s)
            return;
        for (std::size_t i = 0; i < n; ++i)
            sums[i] += s[i];
    }
    // Example: frames 5 to 9 give a count of 5. The subtraction is done in 64 bits.
    const std::int64_t count = std::int64_t(toFrame) - fromFrame + 1;
    if (TDataArray *out = dest.AppendOpFrame(FrameWidth(), FrameHeight()))
        for (std::size_t i = 0; i < n; ++i)
            (*out)[i] = std::int16_t(sums[i] / count); // truncates toward zero
}

// Appends the mean of channel 0 over the range to this same workspace as a new frame. Out-of-range
// input and data files do nothing.
void TJovFile::AvgFrames(std::int32_t fromFrame, std::int32_t toFrame)
{
    if (IsWorkspace() && fromFrame >= 0 && fromFrame <= toFrame && toFrame < FrameCount())
        AverageFrames(0, fromFrame, toFrame, *this);
}

// Overwrites channel 0 of the existing frame resultFrame of this document with clamp12(gain1 * a +
// gain2 * b); nothing is appended. Example: gains 1 and -1 with a = 100 and b = 300 give -200.
// Gains 1 and 1 with a = b = 2000 give 4000, which is clamped to 2047. All three documents must
// share one frame size.
void TJovFile::BinaryOp(TJovFile &file1, TJovFile &file2, int ch1, int ch2, std::int32_t frame1,
                        std::int32_t frame2, double gain1, double gain2, std::int32_t resultFrame)
{
    const std::int32_t w = FrameWidth(), h = FrameHeight();
    if (file1.FrameWidth() != w || file1.FrameHeight() != h || file2.FrameWidth() != w ||
        file2.FrameHeight() != h)
        return;
    // Frame 1 is copied: reading frame 2 of the same data file replaces it.
    const std::int16_t *s1 = file1.ChannelSamples(frame1, ch1);
    if (!s1)
        return;
    const std::size_t n = std::size_t(w) * std::size_t(h);
    const std::vector<std::int16_t> a(s1, s1 + n);
    // Copied like frame 1, so that fetching the result frame through GetFrames cannot change the
    // samples read from frame 2.
    const std::int16_t *b = file2.ChannelSamples(frame2, ch2);
    if (!b)
        return;
    const std::vector<std::int16_t> bCopy(b, b + n);
    TImagingFrameGroup *result = GetFrames(resultFrame);
    TImagingFrame *out = result ? result->channels[0].get() : nullptr;
    // A missing result frame, or one holding fewer than n samples, leaves everything unwritten.
    if (!out || out->data.size() < n)
        return;
    for (std::size_t i = 0; i < n; ++i)
        out->data[i] = clamp12(gain1 * a[i] + gain2 * bCopy[i]);
    OnNewFrames();
}

// Appends one frame to dest for each source frame. The first missing frame or declined append
// stops the loop, and the frames copied before it stay in dest. A negative fromFrame copies
// nothing.
void TJovFile::CopyFrames(int chIndex, std::int32_t fromFrame, std::int32_t toFrame,
                          TJovFile &dest)
{
    const std::int32_t w = FrameWidth(), h = FrameHeight();
    const std::size_t n = std::size_t(std::max(w, 0)) * std::max(h, 0);
    for (std::int32_t f = fromFrame; f <= toFrame && f >= 0; ++f) {
        const std::int16_t *s = ChannelSamples(f, chIndex);
        if (!s)
            return;
        // Copied before the append: dest may be this workspace.
        const std::vector<std::int16_t> samples(s, s + n);
        TDataArray *out = dest.AppendOpFrame(w, h);
        if (!out)
            return;
        std::copy(samples.begin(), samples.end(), out->begin());
    }
}

// Returns the index of the new zero-filled frame, which is the last one, or -1 when the append is
// declined.
std::int32_t TJovFile::CreateEmptyFrame(const TJovFile &fromFile)
{
    if (!AppendOpFrame(fromFile.FrameWidth(), fromFile.FrameHeight()))
        return -1;
    OnNewFrames();
    return FrameCount() - 1;
}

// Each output pixel is plus - minus, capped at 2047. If the smallest difference m is negative,
// every value is raised by -m and capped again, so the minimum lands at 0. Example: differences
// -10, 5 and 3000 give m = -10 and outputs 0, 15 and 2047.
void TJovFile::SubtractFrame(int chIndex, std::int32_t plusFrameIndex,
                             std::int32_t minusFrameIndex, TJovFile &dest)
{
    const std::size_t n = std::size_t(std::max(FrameWidth(), 0)) * std::max(FrameHeight(), 0);
    const std::int16_t *p = ChannelSamples(plusFrameIndex, chIndex);
    if (!p)
        return;
    // Copied for the same reason as frame 1 in BinaryOp: reading the minus frame may replace it.
    const std::vector<std::int16_t> plus(p, p + n);
    const std::int16_t *minus = ChannelSamples(minusFrameIndex, chIndex);
    if (!minus)
        return;
    // The difference of two 16-bit samples needs 17 bits.
    std::vector<std::int32_t> d(n);
    // The starting value 2047 matters only when n is 0 or every difference is at least 2047; in
    // both cases m stays non-negative and no shift is applied.
    std::int32_t m = 2047;
    for (std::size_t i = 0; i < n; ++i) {
        d[i] = std::int32_t(plus[i]) - minus[i];
        m = std::min(m, d[i]);
    }
    TDataArray *out = dest.AppendOpFrame(FrameWidth(), FrameHeight());
    if (!out)
        return;
    for (std::size_t i = 0; i < n; ++i) {
        std::int32_t v = std::min(d[i], 2047);
        if (m < 0)
            v = std::min(v - m, 2047);
        (*out)[i] = std::int16_t(v);
    }
}

// Appends one frame that is rowLength wide and has one row per source frame. Row k is reduced from
// frame fromFrame + k. A frame without samples leaves its row as zeros. Each frame is made active,
// so the active frame ends at toFrame, and dest is notified after every row.
template <typename Reduce>
void TJovFile::Stack(int chIndex, std::int32_t fromFrame, std::int32_t toFrame,
                     std::int32_t rowLength, TJovFile &dest, Reduce reduce)
{
    if (fromFrame < 0 || toFrame < fromFrame || toFrame >= FrameCount() ||
        !GetScanningChsEnabled(chIndex))
        return;
    TDataArray *out = dest.AppendOpFrame(rowLength, toFrame - fromFrame + 1);
    if (!out)
        return;
    for (std::int32_t f = fromFrame; f <= toFrame; ++f) {
        SetActiveFrameIndex(f);
        if (const std::int16_t *s = ChannelSamples(f, chIndex))
            reduce(s, out->data() + std::size_t(f - fromFrame) * std::size_t(rowLength));
        dest.OnNewFrames();
    }
}

// Each output row holds, for every column, the largest sample among rows fromY..toY, capped at
// 2047. Because best starts at 0, all-negative columns give 0. Example: -5, 100 and 3000 give
// 2047.
void TJovFile::StackX(int chIndex, std::int32_t fromFrame, std::int32_t toFrame,
                      std::int32_t fromY, std::int32_t toY, TJovFile &dest)
{
    const std::int32_t w = FrameWidth();
    // Rows outside the frame hold no pixels.
    fromY = std::max(fromY, 0);
    toY = std::min(toY, FrameHeight() - 1);
    Stack(chIndex, fromFrame, toFrame, w, dest, [&](const std::int16_t *s, std::int16_t *row) {
        for (std::int32_t x = 0; x < w; ++x) {
            std::int32_t best = 0;
            for (std::int32_t y = fromY; y <= toY; ++y)
                best = std::max<std::int32_t>(best, top2047(s[std::size_t(y) * w + x]));
            row[x] = std::int16_t(best);
        }
    });
}

// The same as StackX with the axes swapped. The output is frame-height wide, and each entry is the
// capped maximum over columns fromX..toX of one row.
void TJovFile::StackY(int chIndex, std::int32_t fromFrame, std::int32_t toFrame,
                      std::int32_t fromX, std::int32_t toX, TJovFile &dest)
{
    const std::int32_t w = FrameWidth(), h = FrameHeight();
    fromX = std::max(fromX, 0);
    toX = std::min(toX, w - 1);
    Stack(chIndex, fromFrame, toFrame, h, dest, [&](const std::int16_t *s, std::int16_t *row) {
        for (std::int32_t y = 0; y < h; ++y) {
            std::int32_t best = 0;
            for (std::int32_t x = fromX; x <= toX; ++x)
                best = std::max<std::int32_t>(best, top2047(s[std::size_t(y) * w + x]));
            row[y] = std::int16_t(best);
        }
    });
}

// Folds the range into one frame as a per-pixel maximum over frames, capped at 2047. The output
// starts as zeros, so negative samples never show. Dest is notified after each frame.
void TJovFile::StackZ(int chIndex, std::int32_t fromFrame, std::int32_t toFrame, TJovFile &dest)
{
    if (fromFrame < 0 || toFrame < fromFrame || toFrame >= FrameCount() ||
        !GetScanningChsEnabled(chIndex))
        return;
    const std::int32_t w = FrameWidth(), h = FrameHeight();
    const std::size_t n = std::size_t(std::max(w, 0)) * std::max(h, 0);
    TDataArray *out = dest.AppendOpFrame(w, h);
    if (!out)
        return;
    for (std::int32_t f = fromFrame; f <= toFrame; ++f) {
        SetActiveFrameIndex(f);
        if (const std::int16_t *s = ChannelSamples(f, chIndex))
            for (std::size_t i = 0; i < n; ++i)
                (*out)[i] = std::max((*out)[i], top2047(s[i]));
        dest.OnNewFrames();
    }
}

// For every enabled channel of the current frame group whose minimum is negative, all samples are
// raised by -min so that the minimum becomes 0. Example: a minimum of -100 turns 32700 into 32767
// rather than 32800.
void TJovFile::AdjustZeroLevel()
{
    TImagingFrameGroup *group = ImagingFrameGroup();
    if (!group)
        return;
    for (int c = 0; c < ScanningChCount; ++c) {
        TImagingFrame *frame = group->channels[std::size_t(c)].get();
        if (!GetScanningChsEnabled(c) || !frame || frame->data.empty())
            continue;
        const std::int32_t m = *std::min_element(frame->data.begin(), frame->data.end());
        if (m >= 0)
            continue;
        // Saturates rather than wrapping a large sample to a negative one.
        for (std::int16_t &v : frame->data)
            v = std::int16_t(std::min(std::int32_t(v) - m, 32767));
    }
}

// Takes a 3-D VT_I2 array whose first two extents equal the frame width and height; the third
// extent is the frame count. Slice f is read as the n contiguous values starting at f x n and
// appended as a new frame. A declined append stops the loop, and the data is released whenever
// access succeeded.
void TJovFile::PutFrameArray(const VARIANT &frameData)
{
    if (!IsWorkspace() || frameData.vt != (VT_ARRAY | VT_I2) || !frameData.parray)
        return;
    SAFEARRAY *sa = frameData.parray;
    if (SafeArrayGetDim(sa) != 3)
        return;
    // Bounds that cannot be read leave lo = 0 and hi = -1, which is extent 0. Example: bounds
    // 0..511 give 512.
    auto extent = [sa](UINT d) {
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(sa, d, &lo);
        SafeArrayGetUBound(sa, d, &hi);
        return hi < lo ? std::int64_t(0) : std::int64_t(hi) - lo + 1;
    };
    const std::int32_t w = FrameWidth(), h = FrameHeight();
    if (extent(1) != w || extent(2) != h || w <= 0 || h <= 0)
        return;
    const std::int64_t frames = extent(3);
    void *raw = nullptr;
    // Elements must be exactly 2 bytes wide before the data is read as int16.
    if (SafeArrayGetElemsize(sa) != sizeof(std::int16_t) || FAILED(SafeArrayAccessData(sa, &raw)))
        return;
    const auto *values = static_cast<const std::int16_t *>(raw);
    const std::size_t n = std::size_t(w) * std::size_t(h);
    for (std::int64_t f = 0; f < frames; ++f) {
        TDataArray *out = AppendOpFrame(w, h);
        if (!out)
            break;
        std::copy_n(values + std::size_t(f) * n, n, out->begin());
    }
    SafeArrayUnaccessData(sa);
}

// Empties the frame list of a non-empty workspace and resets the active index to -1 and the count
// to 0. Data files are left untouched.
void TJovFile::Clear()
{
    if (!IsWorkspace() || frameGroupList.empty())
        return;
    frameGroupList.clear();
    fActiveFrameIndex = -1;
    fProps.fFrameCount = 0;
}
