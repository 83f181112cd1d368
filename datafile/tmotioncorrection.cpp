#include "tmotioncorrection.h"

#include <algorithm>
#include <cstring>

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
    check(ippiFFTInitAlloc_R_32f(&m_spec, ExponentofTwo(m_w), ExponentofTwo(m_h),
                                 fftDivInverseByN, fftHintAccurate),
          "ippiFFTInitAlloc_R_32f: ");
    int bufferSize = 0;
    check(ippiFFTGetBufSize_R_32f(m_spec, &bufferSize), "ippiFFTGetBufSize_R_32f: ");
    m_fftBuffer.resize(std::size_t(std::max(bufferSize, 0)));
    const std::size_t n = std::size_t(m_p) * std::size_t(m_q);
    m_refFFT.resize(n);
    m_frameFFT.resize(n);
    m_magnitude.resize(n);
    m_unpacked.resize(n);
    m_filtered.resize(std::size_t(m_w) * std::size_t(m_h));
    // The window over the frame only, not the zero padding: the factors it multiplies each
    // sample by, so that every frame is windowed while it is converted.
    m_window.assign(m_filtered.size(), 1.0f);
    check(ippiWinHamming_32f_C1IR(m_window.data(), m_w * int(sizeof(float)), TIppiSize{m_w, m_h}),
          "ippiWinHammingSep_32f_C1IR: ");
}

TMotionCorrelator::~TMotionCorrelator()
{
    ippiFFTFree_R_32f(m_spec);
}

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

void TMotionCorrelator::spectrum(const std::int16_t *samples, std::vector<float> &out)
{
    filterFrame(samples);
    std::fill(out.begin(), out.end(), 0.0f);
    for (int y = 0; y < m_h; ++y) {
        const std::size_t at = std::size_t(y) * std::size_t(m_w);
        const std::int16_t *row = m_filtered.data() + at;
        const float *window = m_window.data() + at;
        float *target = out.data() + std::size_t(y) * std::size_t(m_p);
        for (int x = 0; x < m_w; ++x)
            target[x] = float(row[x]) * window[x];
    }
    const int step = m_p * int(sizeof(float));
    check(ippiFFTFwd_RToPack_32f_C1IR(out.data(), step, m_spec, m_fftBuffer.data()),
          "ippiFFTFwd_RToPack_32f_C1IR: ");
}

void TMotionCorrelator::SetReferenceFrame(const std::int16_t *samples)
{
    spectrum(samples, m_refFFT);
}

void TMotionCorrelator::FindFrameShift(const std::int16_t *samples, int &dx, int &dy)
{
    const int step = m_p * int(sizeof(float));
    const int complexStep = m_p * int(sizeof(TComplex32f));
    const TIppiSize roi{m_p, m_q};
    spectrum(samples, m_frameFFT);
    // With the reference first, the surface peaks at the shift that moves the frame back.
    check(ippiMulPackConj_32f_C1IR(m_refFFT.data(), step, m_frameFFT.data(), step, roi),
          "ippiMulPackConj_32f_C1IR: ");
    check(ippiMagnitudePack_32f_C1R(m_frameFFT.data(), step, m_magnitude.data(), step, roi),
          "ippiMagnitudePack_32f_C1IR: ");
    check(ippiPackToCplxExtend_32f32fc_C1R(m_frameFFT.data(), roi, step, m_unpacked.data(),
                                           complexStep),
          "ippiPackToCplxExtend_32s32sc_C1R: ");
    for (std::size_t i = 0; i < m_unpacked.size(); ++i)
        if (m_magnitude[i] != 0.0f)
            m_unpacked[i] /= m_magnitude[i];
    check(ippiCplxExtendToPack_32fc32f_C1R(m_unpacked.data(), complexStep, roi, m_frameFFT.data(),
                                           step),
          "ippiCplxExtendToPack_32sc32s_C1R: ");
    check(ippiFFTInv_PackToR_32f_C1IR(m_frameFFT.data(), step, m_spec, m_fftBuffer.data()),
          "ippiFFTInv_PackToR_32f_C1IR: ");
    PeakToShift(m_frameFFT.data(), m_p, m_q, dx, dy);
}

void TMotionCorrelator::PeakToShift(const float *surface, int p, int q, int &dx, int &dy)
{
    int column = 0, row = 0;
    float best = 0.0f;
    for (int y = 0; y < q; ++y)
        for (int x = 0; x < p; ++x) {
            const float value = surface[std::size_t(y) * std::size_t(p) + std::size_t(x)];
            if (value > best) {
                best = value;
                column = x;
                row = y;
            }
        }
    dx = column > p / 2 ? column - p : column;
    dy = row > q / 2 ? row - q : row;
}

void CopyShiftedSamples(const std::int16_t *src, int width, int height, int dx, int dy,
                        std::int16_t *out)
{
    std::fill(out, out + std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)),
              std::int16_t(0));
    // Only the columns and rows that land inside the frame are copied.
    const int x0 = std::max(0, -dx), x1 = std::min(width, width - dx);
    const int y0 = std::max(0, -dy), y1 = std::min(height, height - dy);
    if (x0 >= x1 || y0 >= y1)
        return;
    for (int y = y0; y < y1; ++y)
        std::memcpy(out + std::size_t(y + dy) * std::size_t(width) + std::size_t(x0 + dx),
                    src + std::size_t(y) * std::size_t(width) + std::size_t(x0),
                    std::size_t(x1 - x0) * sizeof(std::int16_t));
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
