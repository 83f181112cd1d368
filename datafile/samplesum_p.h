#pragma once
// The inner loops of SumSamples: one for the baseline instruction set and, on
// x86-64, one built for AVX2, chosen once at run time.

#include <cstddef>
#include <cstdint>

namespace samplesum_detail {

std::int64_t baselineSum(const std::int16_t *samples, std::size_t count);
#if defined(ORLIX_SAMPLESUM_AVX2)
std::int64_t avx2Sum(const std::int16_t *samples, std::size_t count);
#endif

} // namespace samplesum_detail
