// The sumSamples entry of the AVX2 kernel set (built with -mavx2, and at -O2
// for the reason samplesum_kernels.cpp gives).

#include "platform/imaging/simdkernels_p.h"

#include <immintrin.h>

namespace orlix::imaging::detail {

std::int64_t avx2SampleSum(const std::int16_t *samples, std::size_t count)
{
    // 32 samples a step into two sets of eight 32-bit lanes (vpmaddwd by 1
    // adds neighbouring pairs), so that two loads are in flight at once. A
    // pair adds at most 2^16 in magnitude: a lane takes 2^14 steps with room
    // to spare before it joins the total.
    constexpr std::size_t BlockSamples = std::size_t(1) << 19;
    const __m256i ones = _mm256_set1_epi16(1);
    std::int64_t total = 0;
    std::size_t i = 0;
    while (count - i >= 32) {
        const std::size_t left = count - i;
        const std::size_t end = i + (left < BlockSamples ? left : BlockSamples) / 32 * 32;
        __m256i a = _mm256_setzero_si256(), b = _mm256_setzero_si256();
        for (; i < end; i += 32) {
            const auto *p = reinterpret_cast<const __m256i *>(samples + i);
            a = _mm256_add_epi32(a, _mm256_madd_epi16(_mm256_loadu_si256(p), ones));
            b = _mm256_add_epi32(b, _mm256_madd_epi16(_mm256_loadu_si256(p + 1), ones));
        }
        alignas(32) std::int32_t parts[16];
        _mm256_store_si256(reinterpret_cast<__m256i *>(parts), a);
        _mm256_store_si256(reinterpret_cast<__m256i *>(parts + 8), b);
        for (const std::int32_t part : parts)
            total += part;
    }
    return total + baselineSampleSum(samples + i, count - i);
}

} // namespace orlix::imaging::detail
