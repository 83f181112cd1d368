#include "datafile/timagingframe.h"

#include "common/numeric.h"
#include "datafile/iframedocument.h"
#include "datafile/qyfstreams.h"
#include "datafile/zq_ippi.h"
#include "platform/com/comerror.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

// Image streams hold little-endian samples, read and written as they lie in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

// Floating-point results are signed 12-bit data.
std::int16_t clampRound(double value)
{
    return static_cast<std::int16_t>(Round(std::clamp(value, -2048.0, 2047.0)));
}

// A failure code as the error boxes show it: 8 upper-case hexadecimal digits.
QString hresultHex(HRESULT hr)
{
    return QStringLiteral("%1")
        .arg(static_cast<std::uint32_t>(hr), 8, 16, QLatin1Char('0'))
        .toUpper();
}

std::int16_t wrap16(std::int64_t value)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// 32-bit integer arithmetic wraps around, as the level arithmetic always has.
std::int32_t wrap32(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

} // namespace

TImagingFrame::TImagingFrame(IFrameDocument *document, std::int32_t iChIndex,
                             std::int32_t iFrameIndex)
    : chIndex(iChIndex), frameIndex(iFrameIndex), jovFile(document)
{
    data.assign(std::size_t(std::max(FrameSize(), 0)), 0);
}

std::unique_ptr<TImagingFrame> TImagingFrame::CreateWithoutAutoObject(IFrameDocument *jovFile,
                                                                      std::int32_t iChIndex,
                                                                      std::int32_t iFrameIndex)
{
    return std::unique_ptr<TImagingFrame>(new TImagingFrame(jovFile, iChIndex, iFrameIndex));
}

std::unique_ptr<TImagingFrame> TImagingFrame::Create(IFrameDocument *jovFile, std::int32_t iChIndex,
                                                     std::int32_t iFrameIndex)
{
    auto frame = CreateWithoutAutoObject(jovFile, iChIndex, iFrameIndex);
    frame->autoFrame = TQELFrame::Create();
    frame->autoFrame->SetFrame(frame.get());
    return frame;
}

TImagingFrame::~TImagingFrame()
{
    // A script may still hold the companion: it outlives the frame, detached.
    if (autoFrame)
        autoFrame->SetFrame(nullptr);
}

std::int32_t TImagingFrame::Width() const
{
    return jovFile->FrameWidth();
}

std::int32_t TImagingFrame::Height() const
{
    return jovFile->FrameHeight();
}

std::int32_t TImagingFrame::FrameSize() const
{
    // The document keeps width x height within 32 bits.
    return static_cast<std::int32_t>(std::int64_t(Width()) * Height());
}

void TImagingFrame::SetFrameSize(std::int32_t size)
{
    data.resize(std::size_t(std::max(size, 0)), 0);
}

std::int16_t TImagingFrame::Pixels(std::int32_t x, std::int32_t y) const
{
    const std::int64_t w = Width();
    if (x < 0 || y < 0 || x >= w)
        return 0;
    const std::uint64_t i = std::uint64_t(x + y * w);
    return i < data.size() ? data[i] : std::int16_t(0);
}

void TImagingFrame::SetPixels(std::int32_t x, std::int32_t y, std::int16_t value)
{
    const std::int64_t w = Width();
    if (x < 0 || y < 0 || x >= w)
        return;
    const std::uint64_t i = std::uint64_t(x + y * w);
    if (i < data.size())
        data[i] = value;
}

void TImagingFrame::LoadData(std::int32_t f)
{
    const std::int64_t frameSize = std::max(jovFile->FrameSize(), 0);
    const std::uint64_t bytes = std::uint64_t(frameSize) * 2;
    std::uint64_t position = 0;
    const HRESULT hr =
        f < 0 ? STG_E_INVALIDFUNCTION
              : jovFile->ImagingStreamSeek(
                    chIndex, std::uint64_t(QYFFrameOffset(f, std::int32_t(frameSize))), &position);
    if (FAILED(hr)) {
        jovFile->ShowErrorBox(QStringLiteral("%1   %2").arg(hresultHex(hr)).arg(position));
        return;
    }
    if (jovFile->ScanMode() == SM_REGIONSCAN) {
        TDataArray samples(std::size_t(frameSize), 0);
        std::uint32_t got = 0;
        orlix::com::throwIfFailed(
            jovFile->ImagingStreamRead(chIndex, samples.data(), std::uint32_t(bytes), &got));
        const TPtsArray &pts = jovFile->ImagingRegionPts();
        const std::size_t n = std::min(samples.size(), pts.size());
        const std::int32_t w = Width(), h = Height();
        for (std::size_t i = 0; i < n; ++i) {
            const TPoint p = pts[i];
            if (p.x >= 0 && p.x < w && p.y >= 0 && p.y < h)
                SetPixels(p.x, p.y, samples[i]);
        }
        return;
    }
    std::uint32_t got = 0;
    if (data.size() == std::size_t(frameSize)) {
        orlix::com::throwIfFailed(
            jovFile->ImagingStreamRead(chIndex, data.data(), std::uint32_t(bytes), &got));
        return;
    }
    // A frame resized by its group holds another number of samples than a stream frame.
    TDataArray samples(std::size_t(frameSize), 0);
    orlix::com::throwIfFailed(
        jovFile->ImagingStreamRead(chIndex, samples.data(), std::uint32_t(bytes), &got));
    const std::size_t n = std::min<std::size_t>(data.size(), got / 2);
    std::copy_n(samples.begin(), n, data.begin());
}

void TImagingFrame::WriteData()
{
    const std::size_t n = std::min(std::size_t(std::max(FrameSize(), 0)), data.size());
    std::uint32_t written = 0;
    jovFile->ImagingStreamWrite(chIndex, data.data(), std::uint32_t(n * 2), &written);
}

void TImagingFrame::CopyData(TImagingFrame &dest) const
{
    const std::size_t n =
        std::min({std::size_t(std::max(FrameSize(), 0)), data.size(), dest.data.size()});
    std::copy_n(data.begin(), n, dest.data.begin());
}

void TImagingFrame::CopyFrom(const TImagingFrame &fromFrame)
{
    if (SameSize(fromFrame))
        fromFrame.CopyData(*this);
}

void TImagingFrame::CopyToDoubleArray(std::vector<double> &dblArray) const
{
    const std::size_t n = std::min(std::size_t(std::max(FrameSize(), 0)), data.size());
    dblArray.resize(n);
    std::copy_n(data.begin(), n, dblArray.begin());
}

void TImagingFrame::GetProfile(std::int32_t binSize, std::vector<std::int32_t> &histogram) const
{
    if (binSize < 1 || binSize > 1024)
        return;
    const std::int32_t n = 2048 / binSize;
    if (histogram.size() < std::size_t(n) + 1)
        histogram.resize(std::size_t(n) + 1);
    // Slot of every 16-bit pattern from one table, no division or branch per
    // sample, and four sets of counters so that runs of one bin do not wait on
    // each other (the viewer does this at every frame step). Slot 0 takes the
    // negative values, slot n + 1 those of 2048 and above, which are not
    // counted. The table is kept per thread for the last bin size.
    const std::uint32_t limit = std::uint32_t(n * binSize);
    const std::size_t slotCount = std::size_t(n) + 2;
    thread_local std::vector<std::uint16_t> slotOf;
    thread_local std::int32_t slotOfBinSize = 0;
    if (slotOfBinSize != binSize) {
        slotOf.assign(65536, std::uint16_t(slotCount - 1));
        for (std::uint32_t v = 0; v < limit; ++v)
            slotOf[v] = std::uint16_t(v / std::uint32_t(binSize) + 1);
        std::fill(slotOf.begin() + 32768, slotOf.end(), std::uint16_t(0));
        slotOfBinSize = binSize;
    }
    const std::uint16_t *table = slotOf.data();
    const auto slot = [table](std::int16_t v) -> std::size_t { return table[std::uint16_t(v)]; };
    std::vector<std::int32_t> counts(4 * slotCount, 0);
    const std::size_t size = data.size(), quads = size / 4 * 4;
    const std::int16_t *p = data.data();
    std::int32_t *c0 = counts.data(), *c1 = c0 + slotCount, *c2 = c1 + slotCount,
                 *c3 = c2 + slotCount;
    for (std::size_t i = 0; i < quads; i += 4) {
        ++c0[slot(p[i])];
        ++c1[slot(p[i + 1])];
        ++c2[slot(p[i + 2])];
        ++c3[slot(p[i + 3])];
    }
    for (std::size_t i = quads; i < size; ++i)
        ++c0[slot(p[i])];
    for (std::size_t b = 0; b <= std::size_t(n); ++b)
        histogram[b] = c0[b] + c1[b] + c2[b] + c3[b];
}

void TImagingFrame::GammaCorrection(std::int32_t blackLevel, std::int32_t whiteLevel)
{
    const std::int16_t m = static_cast<std::int16_t>(jovFile->GetLUTMaxPixelValues(chIndex));
    for (std::int16_t &v : data) {
        if (v > whiteLevel)
            v = m;
        else if (v < blackLevel)
            v = 0;
        else
            v = static_cast<std::int16_t>(MulDiv(wrap32(std::int64_t(v) - blackLevel), m,
                                                 wrap32(std::int64_t(whiteLevel) - blackLevel)));
    }
}

std::int32_t TImagingFrame::RectAvg(std::int32_t left, std::int32_t top, std::int32_t right,
                                    std::int32_t bottom) const
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    // A large frame of large samples overflows 32 bits, so the sum takes 64.
    std::int64_t sum = 0;
    const std::int32_t x0 = std::max(left, 0), x1 = std::min(right, Width() - 1);
    const std::int32_t y0 = std::max(top, 0), y1 = std::min(bottom, Height() - 1);
    for (std::int32_t y = y0; y <= y1; ++y)
        for (std::int32_t x = x0; x <= x1; ++x)
            sum += Pixels(x, y);
    const std::int64_t area = (std::int64_t(right) - left + 1) * (std::int64_t(bottom) - top + 1);
    return static_cast<std::int32_t>(sum / area);
}

bool TImagingFrame::SameSize(const TImagingFrame &other) const
{
    return other.Width() == Width() && other.Height() == Height();
}

void TImagingFrame::Add(const TImagingFrame &frame_1, const TImagingFrame &frame_2)
{
    if (!SameSize(frame_1) || !SameSize(frame_2))
        return;
    const std::size_t n = std::min({data.size(), frame_1.data.size(), frame_2.data.size()});
    for (std::size_t i = 0; i < n; ++i)
        data[i] = wrap16(std::int64_t(frame_1.data[i]) + frame_2.data[i]);
}

void TImagingFrame::Sub(const TImagingFrame &frame_1, const TImagingFrame &frame_2)
{
    if (!SameSize(frame_1) || !SameSize(frame_2))
        return;
    const std::size_t n = std::min({data.size(), frame_1.data.size(), frame_2.data.size()});
    for (std::size_t i = 0; i < n; ++i)
        data[i] = wrap16(std::int64_t(frame_1.data[i]) - frame_2.data[i]);
}

void TImagingFrame::AddC(std::int32_t cst)
{
    for (std::int16_t &v : data)
        v = wrap16(std::int64_t(v) + cst);
}

void TImagingFrame::SubC(std::int32_t cst)
{
    for (std::int16_t &v : data)
        v = wrap16(std::int64_t(v) - cst);
}

void TImagingFrame::Divf(const TImagingFrame &frame_1, const TImagingFrame &frame_2)
{
    if (!SameSize(frame_1) || !SameSize(frame_2))
        return;
    const std::size_t n = std::min({data.size(), frame_1.data.size(), frame_2.data.size()});
    for (std::size_t i = 0; i < n; ++i) {
        const std::int16_t d = frame_2.data[i];
        data[i] = d == 0 ? std::int16_t(0) : clampRound(double(frame_1.data[i]) / d * 2047.0);
    }
}

void TImagingFrame::DivC(double cst)
{
    if (cst == 0.0)
        return;
    for (std::int16_t &v : data)
        v = clampRound(v / cst);
}

void TImagingFrame::MulC(double cst)
{
    // Dividing is the established behaviour of this operation; a zero constant
    // is refused as DivC refuses it.
    DivC(cst);
}

void TImagingFrame::LinCombi(double coeff1, const TImagingFrame &frame_1, double coeff2,
                             const TImagingFrame &frame_2)
{
    if (!SameSize(frame_1) || !SameSize(frame_2))
        return;
    const std::size_t n = std::min({data.size(), frame_1.data.size(), frame_2.data.size()});
    for (std::size_t i = 0; i < n; ++i)
        data[i] = clampRound(coeff1 * frame_1.data[i] + coeff2 * frame_2.data[i]);
}

template <typename FilterCall> void TImagingFrame::Filter(std::int32_t h, FilterCall &&filter)
{
    const std::int32_t w = Width(), hgt = Height();
    // A frame no larger than the mask has no inner region: nothing to filter.
    if (data.empty() || w - 2 * h <= 0 || hgt - 2 * h <= 0 ||
        data.size() < std::size_t(std::int64_t(w) * hgt))
        return;
    const TDataArray source = data;
    const std::size_t first = std::size_t(h) * (std::size_t(w) + 1);
    filter(source.data() + first, data.data() + first, w * 2, TIppiSize{w - 2 * h, hgt - 2 * h});
}

namespace {

bool validFilterSize(std::int32_t filterSize)
{
    return filterSize == 3 || filterSize == 5;
}

TIppiMask fixedMask(std::int32_t filterSize)
{
    return filterSize == 3 ? mask3x3 : mask5x5;
}

} // namespace

void TImagingFrame::HighPassFilter(std::int32_t filterSize)
{
    if (!validFilterSize(filterSize))
        return;
    Filter(filterSize / 2,
           [&](const std::int16_t *src, std::int16_t *dst, int step, TIppiSize roi) {
               ippiFilterHipass_16s_C1R(src, step, dst, step, roi, fixedMask(filterSize));
           });
}

void TImagingFrame::LowPassFilter(std::int32_t filterSize)
{
    if (!validFilterSize(filterSize))
        return;
    Filter(filterSize / 2,
           [&](const std::int16_t *src, std::int16_t *dst, int step, TIppiSize roi) {
               ippiFilterLowpass_16s_C1R(src, step, dst, step, roi, fixedMask(filterSize));
           });
}

void TImagingFrame::MedianFilter(std::int32_t filterSize)
{
    if (!validFilterSize(filterSize))
        return;
    const std::int32_t h = filterSize / 2;
    // The median ranks the 16-bit patterns as unsigned numbers.
    Filter(h, [&](const std::int16_t *src, std::int16_t *dst, int step, TIppiSize roi) {
        ippiFilterMedian_16u_C1R(reinterpret_cast<const std::uint16_t *>(src), step,
                                 reinterpret_cast<std::uint16_t *>(dst), step, roi,
                                 TIppiSize{filterSize, filterSize}, TIppiPoint{h, h});
    });
}

void TImagingFrame::Sharpen()
{
    Filter(1, [](const std::int16_t *src, std::int16_t *dst, int step, TIppiSize roi) {
        ippiFilterSharpen_16s_C1R(src, step, dst, step, roi);
    });
}
