/*
 * Implements the ratio arithmetic: background rounding, median filtering, the ratio and code
 * formulas, the background average and frame statistics. The heavy loops for ratios and rendering
 * go through a Kernels set that kernels() chooses once. That set is the AVX2 one when it is built
 * and the processor reports AVX2, and the plain loops here otherwise. ExactRenderCode is the
 * reference that the fast render paths fall back to, so any change to its rounding or clamps must
 * be matched in RenderCodeAt and the AVX2 code. ResultCode uses the same scale position but
 * saturates at 16 bits.
 */
#include "datafile/fretratio.h"

#include "datafile/fretratio_p.h"

#include "common/lookuptable.h"
#include "common/numeric.h"
#include "datafile/zq_ippi.h"
#include "platform/base/rounding.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace FRETRatio {

namespace {

// The scale position of a ratio before any clamp; NaN when it cannot be computed.
inline double ScalePosition(double ratio, double minV, double maxV)
{
    // A zero-width scale gives an infinity, or NaN when ratio equals minV (0 / 0); a reversed
    // scale flips the sign.
    return (ratio - minV) * CodeRange / (maxV - minV);
}

QString Fixed3(double value)
{
    return QLocale().toString(value, 'f', 3);
}

} // namespace

int BackgroundLevel(double roiAverage)
{
    // Rounded in 64 bits, then clamped, so a mean beyond the int range gives INT_MIN or INT_MAX.
    const std::int64_t r = Round(roiAverage);
    return int(std::clamp<std::int64_t>(r, std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max()));
}

void MedianFiltered(const std::int16_t *src, int width, int height, int mask,
                    std::vector<std::int16_t> &dst)
{
    const std::size_t n = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0));
    // The copy comes first so the border strip, which the median ROI never covers, keeps the
    // source values.
    dst.assign(src, src + n);
    const int half = mask / 2;
    // With width 10 and mask 3: half is 1, the ROI is 8 wide and starts at offset width + 1.
    const int roiW = width - 2 * half, roiH = height - 2 * half;
    // A mask that does not fit the frame leaves nothing to filter.
    if (mask < 1 || roiW <= 0 || roiH <= 0)
        return;
    const std::size_t first = std::size_t(half) * std::size_t(width) + std::size_t(half);
    // The step is in bytes because samples are 16-bit; samples are read as unsigned, so negative
    // values sort as large ones.
    const int step = 2 * width;
    ippiFilterMedian_16u_C1R(reinterpret_cast<const std::uint16_t *>(src) + first, step,
                             reinterpret_cast<std::uint16_t *>(dst.data()) + first, step,
                             {roiW, roiH}, {mask, mask}, {half, half});
}

void ComputeRatio(const std::int16_t *donor, const std::int16_t *acceptor, std::size_t count,
                  int bD, int bA, int t, std::vector<double> &ratio)
{
    // Sized first because the kernel writes count doubles through the raw pointer.
    ratio.resize(count);
    detail::kernels().ratios(donor, acceptor, count, bD, bA, t, ratio.data());
}

namespace detail {

int ExactRenderCode(double ratio, double minV, double maxV)
{
    const double x = ScalePosition(ratio, minV, maxV);
    // No 32-bit integer (NaN and infinities included) gives 0.
    const int c = (x > -2147483648.5 && x < 2147483647.5) ? int(orlix::nearestEven(x)) : 0;
    // Every negative code collapses to -1, below the scale, and every code past 2048 becomes 2048.
    if (c < 0)
        return -1;
    return std::min(c, CodeRange + 1);
}

namespace {

void plainRatios(const std::int16_t *donor, const std::int16_t *acceptor, std::size_t count,
                 int bD, int bA, int t, double *out)
{
    for (std::size_t i = 0; i < count; ++i) {
        // The differences wrap as 16-bit numbers.
        const std::int16_t D = std::int16_t(std::uint16_t(donor[i] - bD));
        const std::int16_t A = std::int16_t(std::uint16_t(acceptor[i] - bA));
        // The D > 0 test also guards the division when t is zero or negative.
        const bool taken = D > 0 && D >= t && A >= t;
        const double r = taken ? double(A) / double(D) : 0.0;
        // Ratios beyond the scale's reach are dropped, not clamped.
        out[i] = (taken && r >= 0.0 && r <= ScaleLimit) ? r : 0.0;
    }
}

void plainRender(const double *ratio, std::size_t count, const RenderPass &pass, std::uint8_t *rgb)
{
    for (std::size_t i = 0; i < count; ++i)
        StorePixel(rgb, i, PixelAt(ratio, i, pass));
}

} // namespace

const Kernels &plainKernels()
{
    static const Kernels set{plainRatios, plainRender};
    return set;
}

const Kernels *avx2Kernels()
{
#if defined(ORLIX_FRET_AVX2)
    // Fills in the CPU feature data that __builtin_cpu_supports reads.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return &avx2KernelSet();
#endif
    return nullptr;
}

const Kernels &kernels()
{
    // Chosen on the first call and cached; every later call returns the same set.
    static const Kernels &chosen = []() -> const Kernels & {
        if (const Kernels *k = avx2Kernels())
            return *k;
        return plainKernels();
    }();
    return chosen;
}

} // namespace detail

std::int16_t ResultCode(double ratio, double minV, double maxV)
{
    const double x = ScalePosition(ratio, minV, maxV);
    // Saturated at the ends of the 16-bit range; inside it the rounding stays there.
    if (x >= 32767.0)
        return 32767;
    if (x <= -32768.0)
        return -32768;
    return std::isnan(x) ? 0 : std::int16_t(orlix::nearestEven(x));
}

int RenderCode(double ratio, double minV, double maxV)
{
    return detail::ExactRenderCode(ratio, minV, maxV);
}

void ResultCodes(const std::vector<double> &ratio, double minV, double maxV,
                 std::vector<std::int16_t> &codes)
{
    codes.resize(ratio.size());
    for (std::size_t i = 0; i < ratio.size(); ++i)
        codes[i] = ResultCode(ratio[i], minV, maxV);
}

void RenderRGB(const std::vector<double> &ratio, double minV, double maxV,
               const TLookupTable &lut, const std::int16_t *background,
               const TLookupTable *backgroundLUT, std::uint8_t *rgb)
{
    // 2050 entries for codes -1..2048 at index code + 1, each packed into the low three bytes in
    // the order StorePixel writes.
    std::array<std::uint32_t, CodeRange + 3> colors;
    for (int code = -1; code <= CodeRange + 1; ++code) {
        const TRGBTriple &t = lut.PixelTriple(std::int16_t(code));
        colors[std::size_t(code + 1)] = std::uint32_t(t.rgbtRed) |
                                        std::uint32_t(t.rgbtGreen) << 8 |
                                        std::uint32_t(t.rgbtBlue) << 16;
    }
    // Background is shown only when both the samples and their table are given; either alone
    // renders every pixel through lut.
    const bool showBackground = background && backgroundLUT;
    detail::Render(detail::kernels(), ratio, minV, maxV, colors.data(),
                   showBackground ? background : nullptr,
                   showBackground ? backgroundLUT->PixelTriples() : nullptr, rgb);
}

namespace detail {

void Render(const Kernels &kernels, const std::vector<double> &ratio, double minV, double maxV,
            const std::uint32_t *colors, const std::int16_t *background,
            const TRGBTriple *backgroundTriples, std::uint8_t *rgb)
{
    RenderPass pass;
    pass.minV = minV;
    pass.maxV = maxV;
    // The fast code mapping needs a reciprocal that keeps its full precision,
    // also in single precision.
    const double width = maxV - minV;
    // Example: scale 0.2..1.8 gives width 1.6 and inverse 0.625.
    pass.inverse = (width >= 0x1p-60 && width <= 0x1p60) ? 1.0 / width
                                                         : std::numeric_limits<double>::quiet_NaN();
    pass.colors = colors;
    pass.background = background;
    // Cleared with the background so the kernels only need to test background.
    pass.backgroundTriples = background ? backgroundTriples : nullptr;
    kernels.render(ratio.data(), ratio.size(), pass, rgb);
}

} // namespace detail

int ColorBarCode(int row, int height, int clientHeight)
{
    // Example: height 100 and clientHeight 103 give row 0 the code 2048 x 98 / 100, about 2007.
    // Row 98 gives 0 and lower rows go negative.
    return MulDiv(CodeRange + 1, height - row - 2, clientHeight - 3);
}

int AverageBackground(int s, int e, std::size_t count,
                      const std::function<const std::int16_t *(int)> &frame,
                      std::vector<std::int16_t> &background)
{
    background.assign(count, 0);
    std::vector<std::int64_t> sums(count, 0);
    int added = 0;
    // The body runs at least once, so s >= e still takes frame s. For example, s = 3 and e = 5
    // read 0-based frames 2, 3 and 4, while s = 1 and e = 100 stop after 17 frames.
    for (int k = 0; k < MaxBackgroundFrames; ++k) {
        const int f = s + k; // 1-based
        if (const std::int16_t *samples = frame(f - 1)) {
            for (std::size_t i = 0; i < count; ++i)
                sums[i] += samples[i];
            ++added;
        }
        if (f >= e)
            break;
    }
    // When every frame is missing, the background stays all zero and 0 is returned.
    if (added > 0)
        for (std::size_t i = 0; i < count; ++i)
            background[i] = std::int16_t(sums[i] / added); // truncates toward zero
    return added;
}

Range Stats(const std::vector<double> &ratio)
{
    Range range;
    // Both start values lie outside 0..5, so any ratio replaces them, and an empty frame returns
    // 10 and -1.
    for (const double r : ratio) {
        range.min = std::min(range.min, r);
        range.max = std::max(range.max, r);
    }
    return range;
}

QString StatsText(const Range &range)
{
    // The two lines are separated by a carriage return, and each value has three decimals in the
    // user's locale.
    return QStringLiteral("Max FRET in frame: ") + Fixed3(range.max) +
           QStringLiteral("\rMin FRET in frame: ") + Fixed3(range.min);
}

} // namespace FRETRatio
