// The sumSamples entry of the baseline kernel set. The sums are built apart from
// the other kernels, at -O2: at -O3 GCC copies both accumulators between
// registers at every step of the AVX2 loop and builds vector code for the last
// few samples, which costs the short rows of a ROI 5-15%.

#include "platform/imaging/simdkernels_p.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orlix::imaging::detail {

std::int64_t baselineSampleSum(const std::int16_t *samples, std::size_t count)
{
    std::int64_t total = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight samples at a time: pmaddwd by 1 adds neighbouring pairs into four
    // 32-bit lanes. A pair adds at most 2^16 in magnitude, so a lane takes
    // 2^14 steps (2^17 samples) with room to spare before it joins the total.
    constexpr std::size_t BlockSamples = std::size_t(1) << 17;
    const __m128i ones = _mm_set1_epi16(1);
    while (count - i >= 8) {
        const std::size_t left = count - i;
        const std::size_t end = i + (left < BlockSamples ? left : BlockSamples) / 8 * 8;
        __m128i lanes = _mm_setzero_si128();
        for (; i < end; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(samples + i));
            lanes = _mm_add_epi32(lanes, _mm_madd_epi16(v, ones));
        }
        alignas(16) std::int32_t parts[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(parts), lanes);
        total += std::int64_t(parts[0]) + parts[1] + parts[2] + parts[3];
    }
#endif
    for (; i < count; ++i)
        total += samples[i];
    return total;
}

} // namespace orlix::imaging::detail
