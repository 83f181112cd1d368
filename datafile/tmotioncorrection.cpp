#include "tmotioncorrection.h"

#include "platform/imaging/packedspectrum.h"
#include "platform/imaging/phasecorrelation.h"

#include <algorithm>
#include <cstring>

namespace img = orlix::imaging;

namespace {

void check(TIppStatus status, const char *step)
{
    if (status != ippiOk)
        throw EMotionCorrectionError(QString::fromLatin1(step) + QString::number(status));
}

} // namespace

int PowerOfTwo(int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

int ExponentofTwo(int n)
{
    int e = 0;
    while ((1 << e) < n)
        ++e;
    return e;
}

TMotionCorrelator::TMotionCorrelator(int width, int height, TMotionCorrectionFilter filterType,
                                     int filterSize)
    : m_w(std::max(width, 1)), m_h(std::max(height, 1)), m_p(PowerOfTwo(m_w)),
      m_q(PowerOfTwo(m_h)), m_filterType(filterType), m_filterSize(filterSize),
      m_maskSize{filterSize, filterSize}, m_anchor{filterSize / 2, filterSize / 2}
{
    // Only the inverse transform is divided by N, as fftDivInverseByN asks.
    const img::Size size{m_p, m_q};
    check(ToIppStatus(img::RealFft2d::create(size, img::RealFft2d::Scaling::DivideInverse, m_fft)),
          "ippiFFTInitAlloc_R_32f: ");
    m_image = img::allocateRealArray(size);
    m_surface = img::allocateRealArray(size);
    m_refSpectrum = img::allocateHalfSpectrum(size);
    m_frameSpectrum = img::allocateHalfSpectrum(size);
    if (!m_image || !m_surface || !m_refSpectrum || !m_frameSpectrum)
        check(ippiErrNoMemory, "ippiFFTInitAlloc_R_32f: ");
    std::fill_n(m_image.get(), std::size_t(m_p) * std::size_t(m_q), 0.0f);
    m_filtered.resize(std::size_t(m_w) * std::size_t(m_h));
    // The window over the frame only, not the zero padding: the factors it multiplies each
    // sample by, so that every frame is windowed while it is converted.
    m_window.assign(m_filtered.size(), 1.0f);
    check(ippiWinHamming_32f_C1IR(m_window.data(), m_w * int(sizeof(float)), TIppiSize{m_w, m_h}),
          "ippiWinHammingSep_32f_C1IR: ");
}

TMotionCorrelator::~TMotionCorrelator() = default;

void TMotionCorrelator::filterFrame(const std::int16_t *samples)
{
    std::memcpy(m_filtered.data(), samples, m_filtered.size() * sizeof(std::int16_t));
    // The region keeps a border of filtersize div 2 unfiltered; it also keeps the fixed
    // low-pass mask inside the frame when filtersize is smaller than that mask.
    int d = m_filterSize / 2;
    TIppiMask lowpass = m_filterSize == 3 ? mask3x3 : mask5x5;
    if (m_filterType == MCF_MEDIAN) {
        if (m_filterSize <= 1)
            return; // a 1 x 1 median leaves every sample as it is
    } else {
        d = std::max(d, lowpass == mask3x3 ? 1 : 2);
    }
    // A frame no larger than the mask is correlated unfiltered.
    if (m_w - 2 * d <= 0 || m_h - 2 * d <= 0 || m_w < m_filterSize || m_h < m_filterSize)
        return;
    const TIppiSize roi{m_w - 2 * d, m_h - 2 * d};
    const std::size_t origin = std::size_t(d) * std::size_t(m_w) + std::size_t(d);
    const int step = m_w * int(sizeof(std::int16_t));
    if (m_filterType == MCF_MEDIAN)
        check(ippiFilterMedian_16u_C1R(reinterpret_cast<const std::uint16_t *>(samples) + origin,
                                       step,
                                       reinterpret_cast<std::uint16_t *>(m_filtered.data()) + origin,
                                       step, roi, m_maskSize, m_anchor),
              "ippiFilterMedian_16u_C1R: ");
    else
        check(ippiFilterLowpass_16s_C1R(samples + origin, step, m_filtered.data() + origin, step,
                                        roi, lowpass),
              "ippiFilterLowpass_16s_C1R: ");
}

void TMotionCorrelator::spectrum(const std::int16_t *samples, img::Complex *half)
{
    filterFrame(samples);
    check(ToIppStatus(img::windowedSamples(m_filtered.data(), m_w * int(sizeof(std::int16_t)),
                                           m_window.data(), m_image.get(), m_p * int(sizeof(float)),
                                           img::Size{m_w, m_h})),
          "ippiWinHammingSep_32f_C1IR: ");
    // Forward scaling is 1 (only the inverse is divided by N).
    check(ToIppStatus(m_fft->forwardToHalf(m_image.get(), half)), "ippiFFTFwd_RToPack_32f_C1IR: ");
}

void TMotionCorrelator::SetReferenceFrame(const std::int16_t *samples)
{
    spectrum(samples, m_refSpectrum.get());
}

void TMotionCorrelator::FindFrameShift(const std::int16_t *samples, int &dx, int &dy)
{
    spectrum(samples, m_frameSpectrum.get());
    // The cross-power spectrum normalised in one pass over the half spectra: the same
    // values as the multiply-by-conjugate, magnitude and division steps on the packed and
    // full forms, without building them. With the reference first, the surface peaks at
    // the shift that moves the frame back.
    check(ToIppStatus(img::normalisedCrossPower(m_refSpectrum.get(), m_frameSpectrum.get(),
                                                m_p / 2 + 1, img::Size{m_p, m_q})),
          "ippiMulPackConj_32f_C1IR: ");
    check(ToIppStatus(m_fft->inverseFromHalf(m_frameSpectrum.get(), m_surface.get())),
          "ippiFFTInv_PackToR_32f_C1IR: ");
    // The inverse's division by N is applied as the peak is sought.
    PeakToShift(m_surface.get(), m_p, m_q, dx, dy, m_fft->inverseScale());
}

void TMotionCorrelator::PeakToShift(const float *surface, int p, int q, int &dx, int &dy,
                                    float scale)
{
    img::Point peak;
    if (img::correlationPeak(surface, p * int(sizeof(float)), img::Size{p, q}, scale, peak) !=
        img::Status::Ok)
        peak = {};
    dx = peak.x > p / 2 ? peak.x - p : peak.x;
    dy = peak.y > q / 2 ? peak.y - q : peak.y;
}

void CopyShiftedSamples(const std::int16_t *src, int width, int height, int dx, int dy,
                        std::int16_t *out)
{
    const std::size_t w = std::size_t(std::max(width, 0));
    const std::size_t total = w * std::size_t(std::max(height, 0));
    // Only the columns and rows that land inside the frame are copied.
    const int x0 = std::max(0, -dx), x1 = std::min(width, width - dx);
    const int y0 = std::max(0, -dy), y1 = std::min(height, height - dy);
    if (x0 >= x1 || y0 >= y1) {
        std::fill(out, out + total, std::int16_t(0));
        return;
    }
    // Every sample is written once: 0 where nothing lands, above, below, left and right.
    const std::size_t left = std::size_t(x0 + dx), count = std::size_t(x1 - x0);
    std::fill(out, out + std::size_t(y0 + dy) * w, std::int16_t(0));
    for (int y = y0; y < y1; ++y) {
        std::int16_t *row = out + std::size_t(y + dy) * w;
        std::fill(row, row + left, std::int16_t(0));
        std::memcpy(row + left, src + std::size_t(y) * w + std::size_t(x0),
                    count * sizeof(std::int16_t));
        std::fill(row + left + count, row + w, std::int16_t(0));
    }
    std::fill(out + std::size_t(y1 + dy) * w, out + total, std::int16_t(0));
}

std::vector<std::int32_t> RegionPixelTable(const TPtsArray &points, int frameSize, int width,
                                           int height)
{
    std::vector<std::int32_t> table(std::size_t(std::max(frameSize, 0)), -1);
    const std::size_t n = std::min(points.size(), table.size());
    for (std::size_t i = 0; i < n; ++i) {
        const TPoint &pt = points[i];
        if (pt.x >= 0 && pt.y >= 0 && pt.x < width && pt.y < height)
            table[i] = pt.y * width + pt.x;
    }
    return table;
}

void CopyShiftedRegionSamples(const std::int16_t *src, int width, int height, int dx, int dy,
                              const std::vector<std::int32_t> &pointPixels, std::int16_t *shifted,
                              std::int16_t *out, int frameSize)
{
    CopyShiftedSamples(src, width, height, dx, dy, shifted);
    for (int i = 0; i < frameSize; ++i) {
        const std::int32_t pixel = std::size_t(i) < pointPixels.size() ? pointPixels[std::size_t(i)] : -1;
        out[i] = pixel >= 0 ? shifted[pixel] : std::int16_t(0);
    }
}
