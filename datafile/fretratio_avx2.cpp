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
void ratios(const std::int16_t *donor, const std::int16_t *acceptor, std::size_t count, int bD,
            int bA, int t, double *out)
{
    const __m128i bD16 = _mm_set1_epi16(std::int16_t(bD)), bA16 = _mm_set1_epi16(std::int16_t(bA));
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1),
                  tt = _mm256_set1_epi32(t);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        // The differences wrap as 16-bit numbers.
        const __m128i d = _mm_sub_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(donor + i)), bD16);
        const __m128i a = _mm_sub_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(acceptor + i)), bA16);
        const __m256i D = _mm256_cvtepi16_epi32(d), A = _mm256_cvtepi16_epi32(a);
        const __m256i fiveD = _mm256_add_epi32(_mm256_slli_epi32(D, 2), D);
        const __m256i rejected = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpgt_epi32(tt, D), _mm256_cmpgt_epi32(tt, A)),
            _mm256_or_si256(_mm256_cmpgt_epi32(zero, A), _mm256_cmpgt_epi32(A, fiveD)));
        const __m256i kept = _mm256_andnot_si256(rejected, _mm256_cmpgt_epi32(D, zero));
        // Rejected lanes divide by 1 and are then cleared to +0.
        const __m256i divisor = _mm256_blendv_epi8(one, D, kept);
        const __m256d q0 = _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(A)),
                                         _mm256_cvtepi32_pd(_mm256_castsi256_si128(divisor)));
        const __m256d q1 = _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(A, 1)),
                                         _mm256_cvtepi32_pd(_mm256_extracti128_si256(divisor, 1)));
        const __m256d m0 = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(kept)));
        const __m256d m1 = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_extracti128_si256(kept, 1)));
        _mm256_storeu_pd(out + i, _mm256_and_pd(q0, m0));
        _mm256_storeu_pd(out + i + 4, _mm256_and_pd(q1, m1));
    }
    for (; i < count; ++i) {
        const int D = std::int16_t(std::uint16_t(std::uint16_t(donor[i]) - std::uint16_t(bD)));
        const int A = std::int16_t(std::uint16_t(std::uint16_t(acceptor[i]) - std::uint16_t(bA)));
        const bool kept = D > 0 && D >= t && A >= t && A >= 0 && A <= 5 * D;
        out[i] = kept ? double(A) / double(D) : 0.0;
    }
}

// Codes of pixels left to a later step: a ratio near a half-way point of
// the scale, which the exact position decides, and one the per-pixel
// formulas decide (out of reach, NaN, or a background pixel).
constexpr std::int32_t Tie = -3;

constexpr int Nearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;

// The single-precision position x' = float(r - minV) * float(2047 / width)
// takes three roundings of at most 2^-23 each (whatever the rounding mode),
// so within -1 .. 2049 it lies within 2^-10.4 of the exact position. A
// fraction at least this far from one half rounds the same way in both.
constexpr float SingleTieMargin = 1.0f / 512.0f; // 2^-9

struct Scale
{
    __m256d minV, maxV, width, codeRange;
    __m256 factor, reach, lowest, highest, nearHalf, sign;
    __m256i undecided, tie;
    explicit Scale(const RenderPass &p)
        : minV(_mm256_set1_pd(p.minV)), maxV(_mm256_set1_pd(p.maxV)),
          width(_mm256_set1_pd(p.maxV - p.minV)), codeRange(_mm256_set1_pd(2047.0)),
          factor(_mm256_set1_ps(float(2047.0 * p.inverse))), reach(_mm256_set1_ps(float(Reach))),
          lowest(_mm256_set1_ps(-1.0f)), highest(_mm256_set1_ps(2048.0f)),
          nearHalf(_mm256_set1_ps(0.5f - SingleTieMargin)), sign(_mm256_set1_ps(-0.0f)),
          undecided(_mm256_set1_epi32(Undecided)), tie(_mm256_set1_epi32(Tie))
    {
    }
};

// The exact code of a ratio whose position lies near a half-way point inside
// the scale (so within the 32-bit range): the position rounded half to even.
inline std::int32_t TieCode(double r, const RenderPass &pass)
{
    const double x = (r - pass.minV) * 2047.0 / (pass.maxV - pass.minV);
    const int c = _mm_cvttsd_si32(_mm_round_sd(_mm_setzero_pd(), _mm_set_sd(x), Nearest));
    return c < -1 ? -1 : (c > 2048 ? 2048 : c);
}

// The codes of eight ratios, Tie or Undecided where the vector path cannot
// decide (and Undecided where outside is set). The position is found in single
// precision from r - minV. It is clamped to -1 .. 2048 first: the ends are
// whole, so only a position inside can lie near a half-way point.
inline __m256i Codes(__m256d r0, __m256d r1, const Scale &s, __m256 outside)
{
    const __m256 q = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(r1, s.minV)),
                                     _mm256_cvtpd_ps(_mm256_sub_pd(r0, s.minV)));
    const __m256 x = _mm256_mul_ps(q, s.factor);
    // Out of reach, or NaN.
    const __m256 undecided =
        _mm256_or_ps(outside, _mm256_cmp_ps(_mm256_andnot_ps(s.sign, x), s.reach, _CMP_NLT_UQ));
    const __m256 clamped = _mm256_min_ps(_mm256_max_ps(x, s.lowest), s.highest);
    // The rounding mode is given with the instruction, whatever the processor's is.
    const __m256 nearest = _mm256_round_ps(clamped, Nearest);
    const __m256 tie = _mm256_cmp_ps(_mm256_andnot_ps(s.sign, _mm256_sub_ps(clamped, nearest)),
                                     s.nearHalf, _CMP_GT_OQ);
    const __m256i codes =
        _mm256_blendv_epi8(_mm256_cvttps_epi32(nearest), s.tie, _mm256_castps_si256(tie));
    return _mm256_blendv_epi8(codes, s.undecided, _mm256_castps_si256(undecided));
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

inline std::uint32_t DeferredPixel(std::int32_t code, const double *ratio, std::size_t i,
                                   const RenderPass &pass)
{
    return code == Tie ? pass.colors[TieCode(ratio[i], pass) + 1] : PixelAt(ratio, i, pass);
}

// A block at a time: the codes into a small buffer, then the colours from it
// (the processor's gathers are slower here than one load a pixel), and last
// the few pixels the vector path left, listed on the way without a branch.
void render(const double *ratio, std::size_t count, const RenderPass &pass, std::uint8_t *rgb)
{
    constexpr std::size_t Block = 256;
    alignas(32) std::int32_t codes[Block];
    std::uint32_t deferred[Block];
    const Scale s(pass);
    const std::uint32_t *colors = pass.colors + 1;
    for (std::size_t b = 0; b < count; b += Block) {
        const std::size_t m = count - b < Block ? count - b : Block;
        const double *r = ratio + b;
        std::size_t j = 0;
        for (; j + 8 <= m; j += 8) {
            const __m256d r0 = _mm256_loadu_pd(r + j), r1 = _mm256_loadu_pd(r + j + 4);
            const __m256 outside = pass.background ? Outside(r0, r1, s) : _mm256_setzero_ps();
            _mm256_store_si256(reinterpret_cast<__m256i *>(codes + j), Codes(r0, r1, s, outside));
        }
        for (; j < m; ++j)
            codes[j] = Undecided;
        // Four bytes a pixel, the fourth overwritten by the next; the frame's
        // last pixel gets its three.
        const std::size_t wide = b + m == count ? m - 1 : m;
        std::uint8_t *out = rgb + 3 * b;
        std::size_t n = 0;
        for (j = 0; j < wide; ++j) {
            const std::int32_t c = codes[j];
            deferred[n] = std::uint32_t(j);
            n += c < -1 ? 1 : 0;
            const std::uint32_t pixel = colors[c < -1 ? -1 : c];
            std::memcpy(out + 3 * j, &pixel, 4);
        }
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = deferred[k];
            StorePixel(out, i, DeferredPixel(codes[i], ratio, b + i, pass));
        }
        if (wide < m) {
            const std::int32_t c = codes[wide];
            StorePixel(out, wide, c < -1 ? DeferredPixel(c, ratio, b + wide, pass) : colors[c]);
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
