// The FRET kernels for processors with AVX2 (this file is compiled with -mavx2;
// kernels() calls it only where the processor reports AVX2). A pixel the
// vector path does not decide (a position out of reach, a background pixel)
// goes through the per-pixel formulas.
#include "datafile/fretratio_p.h"

#include <immintrin.h>

#include <cstring>

namespace FRETRatio::detail {
namespace {

// The ratio rules as masks: D > 0, D >= t, A >= t and 0 <= A <= 5 D (the
// quotient then lies in 0 .. 5: one above 5 exceeds it by at least 1 / 32767).
struct RatioRules
{
    __m128i bD, bA;
    __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1), t;
    RatioRules(int bD_, int bA_, int t_)
        : bD(_mm_set1_epi16(std::int16_t(bD_))), bA(_mm_set1_epi16(std::int16_t(bA_))),
          t(_mm256_set1_epi32(t_))
    {
    }
};

// The ratios of pixels 0 .. 7 of donor and acceptor: 0 .. 3 in q0, 4 .. 7 in q1.
inline void Ratios8(const std::int16_t *donor, const std::int16_t *acceptor, const RatioRules &k,
                    __m256d &q0, __m256d &q1)
{
    // The differences wrap as 16-bit numbers.
    const __m128i d =
        _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(donor)), k.bD);
    const __m128i a =
        _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(acceptor)), k.bA);
    const __m256i D = _mm256_cvtepi16_epi32(d), A = _mm256_cvtepi16_epi32(a);
    const __m256i fiveD = _mm256_add_epi32(_mm256_slli_epi32(D, 2), D);
    const __m256i rejected = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpgt_epi32(k.t, D), _mm256_cmpgt_epi32(k.t, A)),
        _mm256_or_si256(_mm256_cmpgt_epi32(k.zero, A), _mm256_cmpgt_epi32(A, fiveD)));
    const __m256i kept = _mm256_andnot_si256(rejected, _mm256_cmpgt_epi32(D, k.zero));
    // Rejected lanes divide 0 by 1, giving +0.
    const __m256i divisor = _mm256_blendv_epi8(k.one, D, kept);
    const __m256i dividend = _mm256_and_si256(A, kept);
    q0 = _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(dividend)),
                       _mm256_cvtepi32_pd(_mm256_castsi256_si128(divisor)));
    q1 = _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(dividend, 1)),
                       _mm256_cvtepi32_pd(_mm256_extracti128_si256(divisor, 1)));
}

inline double RatioAt(std::int16_t donor, std::int16_t acceptor, int bD, int bA, int t)
{
    const int D = std::int16_t(std::uint16_t(std::uint16_t(donor) - std::uint16_t(bD)));
    const int A = std::int16_t(std::uint16_t(std::uint16_t(acceptor) - std::uint16_t(bA)));
    const bool kept = D > 0 && D >= t && A >= t && A >= 0 && A <= 5 * D;
    return kept ? double(A) / double(D) : 0.0;
}

void ratios(const std::int16_t *donor, const std::int16_t *acceptor, std::size_t count, int bD,
            int bA, int t, double *out)
{
    const RatioRules rules(bD, bA, t);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256d q0, q1;
        Ratios8(donor + i, acceptor + i, rules, q0, q1);
        _mm256_storeu_pd(out + i, q0);
        _mm256_storeu_pd(out + i + 4, q1);
    }
    for (; i < count; ++i)
        out[i] = RatioAt(donor[i], acceptor[i], bD, bA, t);
}

constexpr int Nearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;

// The single-precision position x' = float(r - minV) * float(2047 / width)
// takes three roundings of at most 2^-23 each (whatever the rounding mode),
// so within -1 .. 2049 it lies within 2^-10.4 of the exact position. A
// fraction at least this far from one half rounds the same way in both.
constexpr float SingleTieMargin = 1.0f / 512.0f; // 2^-9

struct Scale
{
    __m256d minV, maxV;
    __m256 factor, reach, lowest, highest, nearHalf, sign;
    __m256i lowestCode;
    explicit Scale(const RenderPass &p)
        : minV(_mm256_set1_pd(p.minV)), maxV(_mm256_set1_pd(p.maxV)),
          factor(_mm256_set1_ps(float(2047.0 * p.inverse))), reach(_mm256_set1_ps(float(Reach))),
          lowest(_mm256_set1_ps(-1.0f)), highest(_mm256_set1_ps(2048.0f)),
          nearHalf(_mm256_set1_ps(0.5f - SingleTieMargin)), sign(_mm256_set1_ps(-0.0f)),
          lowestCode(_mm256_set1_epi32(-1))
    {
    }
};

// The codes of eight ratios, and in left a bit for each pixel the vector path
// leaves (its code then reads -1): a position out of reach or NaN, one near a
// half-way point of the scale, and where outside is set. The position is
// found in single precision from r - minV. It is clamped to -1 .. 2048 first:
// the ends are whole, so only a position inside can lie near a half-way point.
inline __m256i Codes(__m256d r0, __m256d r1, const Scale &s, __m256 outside, unsigned &left)
{
    const __m256 q = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(r1, s.minV)),
                                     _mm256_cvtpd_ps(_mm256_sub_pd(r0, s.minV)));
    const __m256 x = _mm256_mul_ps(q, s.factor);
    const __m256 clamped = _mm256_min_ps(_mm256_max_ps(x, s.lowest), s.highest);
    // The rounding mode is given with the instruction, whatever the processor's is.
    const __m256 nearest = _mm256_round_ps(clamped, Nearest);
    const __m256 undecided =
        _mm256_or_ps(outside, _mm256_cmp_ps(_mm256_andnot_ps(s.sign, x), s.reach, _CMP_NLT_UQ));
    const __m256 tie = _mm256_cmp_ps(_mm256_andnot_ps(s.sign, _mm256_sub_ps(clamped, nearest)),
                                     s.nearHalf, _CMP_GT_OQ);
    const __m256 leave = _mm256_or_ps(undecided, tie);
    left = unsigned(_mm256_movemask_ps(leave));
    return _mm256_blendv_epi8(_mm256_cvttps_epi32(nearest), s.lowestCode,
                              _mm256_castps_si256(leave));
}

inline __m256 Outside(__m256d r0, __m256d r1, const Scale &s)
{
    const __m256d o0 = _mm256_or_pd(_mm256_cmp_pd(r0, s.maxV, _CMP_GT_OQ),
                                    _mm256_cmp_pd(r0, s.minV, _CMP_LT_OQ));
    const __m256d o1 = _mm256_or_pd(_mm256_cmp_pd(r1, s.maxV, _CMP_GT_OQ),
                                    _mm256_cmp_pd(r1, s.minV, _CMP_LT_OQ));
    // Each 64-bit mask narrowed to 32 bits (its halves are equal).
    const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    return _mm256_castsi256_ps(_mm256_set_m128i(
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(o1), evens)),
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(o0), evens))));
}

// A pixel the vector path left. Inside the reach the exact position is
// rounded here, half to even whatever the processor's rounding mode, as the
// exact formula does; the rest go through the per-pixel formulas.
inline std::uint32_t LeftPixel(const double *ratio, std::size_t i, const RenderPass &pass)
{
    const double r = ratio[i];
    if (pass.background && (r > pass.maxV || r < pass.minV))
        return PixelAt(ratio, i, pass);
    const double x = (r - pass.minV) * 2047.0 / (pass.maxV - pass.minV);
    if (!(x > -Reach && x < Reach))
        return PixelAt(ratio, i, pass);
    const int c = _mm_cvttsd_si32(_mm_round_sd(_mm_setzero_pd(), _mm_set_sd(x), Nearest));
    return pass.colors[(c < -1 ? -1 : (c > 2048 ? 2048 : c)) + 1];
}

// Eight pixels' colours written as 24 bytes in three stores (one store a
// pixel costs more here). Each colour's top byte is zero, as RenderPass holds
// them.
inline void Colors8(const std::int32_t *code, const std::uint32_t *colors, std::uint8_t *out)
{
    const std::uint64_t c[8] = {colors[code[0]], colors[code[1]], colors[code[2]],
                                colors[code[3]], colors[code[4]], colors[code[5]],
                                colors[code[6]], colors[code[7]]};
    const std::uint64_t w0 = c[0] | c[1] << 24 | c[2] << 48;
    const std::uint64_t w1 = c[2] >> 16 | c[3] << 8 | c[4] << 32 | c[5] << 56;
    const std::uint64_t w2 = c[5] >> 8 | c[6] << 16 | c[7] << 40;
    std::memcpy(out, &w0, 8);
    std::memcpy(out + 8, &w1, 8);
    std::memcpy(out + 16, &w2, 8);
}

// A block at a time: the codes into a small buffer, then the colours from it
// (the processor's gathers are slower here than one load a pixel), and last
// the few pixels the vector path left, kept as one bit a pixel, so the colour
// pass has no branch.
void render(const double *ratio, std::size_t count, const RenderPass &pass, std::uint8_t *rgb)
{
    constexpr std::size_t Block = 256;
    alignas(32) std::int32_t codes[Block];
    std::uint8_t left[Block / 8];
    const Scale s(pass);
    const std::uint32_t *colors = pass.colors + 1;
    for (std::size_t b = 0; b < count; b += Block) {
        const std::size_t m = count - b < Block ? count - b : Block;
        const double *r = ratio + b;
        std::size_t j = 0;
        for (; j + 8 <= m; j += 8) {
            const __m256d r0 = _mm256_loadu_pd(r + j), r1 = _mm256_loadu_pd(r + j + 4);
            const __m256 outside = pass.background ? Outside(r0, r1, s) : _mm256_setzero_ps();
            unsigned l;
            _mm256_store_si256(reinterpret_cast<__m256i *>(codes + j), Codes(r0, r1, s, outside, l));
            left[j / 8] = std::uint8_t(l);
        }
        std::uint8_t *out = rgb + 3 * b;
        for (std::size_t g = 0; g < j; g += 8)
            Colors8(codes + g, colors, out + 3 * g);
        // The last pixels of the frame, fewer than eight.
        for (; j < m; ++j)
            StorePixel(out, j, LeftPixel(ratio, b + j, pass));
        for (std::size_t g = 0; g < m / 8; ++g)
            for (unsigned bits = left[g]; bits != 0; bits &= bits - 1) {
                const std::size_t i = 8 * g + std::size_t(__builtin_ctz(bits));
                StorePixel(out, i, LeftPixel(ratio, b + i, pass));
            }
    }
}

} // namespace

const Kernels &avx2KernelSet()
{
    static const Kernels set{ratios, render};
    return set;
}

} // namespace FRETRatio::detail
