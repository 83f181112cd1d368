#pragma once
// Private inner loops of the FRET ratio and of its rendering. The plain set
// is built for every processor; on x86-64 a second set is built for AVX2 and
// kernels() picks the set the processor runs. Every set gives the same bits as
// the per-pixel formulas of fretratio.cpp: the ratio is the same division, and
// a colour code found through the rounded reciprocal of the scale is taken only
// where it cannot differ from the exact one.

#include "common/jov21.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace FRETRatio::detail {

// One rendering pass: the scale, the colour of every code and the optional
// background shown outside the scale.
struct RenderPass
{
    double minV = 0.0, maxV = 0.0;
    // 1 / (maxV - minV) rounded, or NaN where the scale is reversed or its
    // width outside 2^-60 .. 2^60 (so 2047 times it is a normal float); NaN
    // sends every pixel to the exact formula.
    double inverse = 0.0;
    // Colours of the codes -1 .. 2048 (index code + 1) as R | G << 8 | B << 16.
    const std::uint32_t *colors = nullptr;
    // Background samples and their table, or null.
    const std::int16_t *background = nullptr;
    const TRGBTriple *backgroundTriples = nullptr;
};

// The exact render code of a ratio (fretratio.cpp).
int ExactRenderCode(double ratio, double minV, double maxV);

// Fast positions are taken up to this size in magnitude; beyond it the 32-bit
// limit of the exact formula is near enough to need the exact position.
constexpr double Reach = 1073741824.0; // 2^30
// Within [-2, 2050] a fast position lies within 2^-39 of the exact one (a
// rounded reciprocal and two more roundings, in any rounding mode), so where
// its fraction is at least this far from one half both round to the same code.
constexpr double TieMargin = 1.0 / 1073741824.0; // 2^-30
constexpr double TieLow = -2.0, TieHigh = 2050.0;

inline int RenderCodeAt(double ratio, const RenderPass &pass)
{
    const double x = (ratio - pass.minV) * 2047.0 * pass.inverse;
    if (!(x > -Reach && x < Reach))
        return ExactRenderCode(ratio, pass.minV, pass.maxV);
    const double below = std::floor(x), fraction = x - below;
    if (x >= TieLow && x <= TieHigh && std::fabs(fraction - 0.5) < TieMargin)
        return ExactRenderCode(ratio, pass.minV, pass.maxV);
    const int nearest = int(below) + (fraction > 0.5 ? 1 : 0);
    return nearest < -1 ? -1 : (nearest > 2048 ? 2048 : nearest);
}

// Pixel i as R | G << 8 | B << 16.
inline std::uint32_t PixelAt(const double *ratio, std::size_t i, const RenderPass &pass)
{
    const double r = ratio[i];
    if (pass.background && (r > pass.maxV || r < pass.minV)) {
        const TRGBTriple &t = pass.backgroundTriples[std::uint16_t(pass.background[i])];
        return std::uint32_t(t.rgbtRed) | std::uint32_t(t.rgbtGreen) << 8 |
               std::uint32_t(t.rgbtBlue) << 16;
    }
    return pass.colors[RenderCodeAt(r, pass) + 1];
}

inline void StorePixel(std::uint8_t *rgb, std::size_t i, std::uint32_t pixel)
{
    rgb[3 * i] = std::uint8_t(pixel);
    rgb[3 * i + 1] = std::uint8_t(pixel >> 8);
    rgb[3 * i + 2] = std::uint8_t(pixel >> 16);
}

struct Kernels
{
    // out[i] := the ratio of pixel i, as ComputeRatio documents it.
    void (*ratios)(const std::int16_t *donor, const std::int16_t *acceptor, std::size_t count,
                   int bD, int bA, int t, double *out);
    // rgb[3 i .. 3 i + 2] := pixel i's R, G, B.
    void (*render)(const double *ratio, std::size_t count, const RenderPass &pass,
                   std::uint8_t *rgb);
};

// RenderRGB through the given set, with the colours of the codes -1 .. 2048 as
// RenderPass holds them and the background's table (65536 entries) or null.
void Render(const Kernels &kernels, const std::vector<double> &ratio, double minV, double maxV,
            const std::uint32_t *colors, const std::int16_t *background,
            const TRGBTriple *backgroundTriples, std::uint8_t *rgb);

// The set for this processor.
const Kernels &kernels();
// The plain set, and the AVX2 set when the library has it and the processor
// runs it (null otherwise).
const Kernels &plainKernels();
const Kernels *avx2Kernels();
#if defined(ORLIX_FRET_AVX2)
const Kernels &avx2KernelSet();
#endif

} // namespace FRETRatio::detail
