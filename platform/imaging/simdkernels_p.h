#pragma once
// Private inner loops of the filters and of the spectrum operations, written
// over vector lanes. Each is built once for the baseline instruction set and,
// on x86-64, once more for AVX2; simdKernels() picks the set the processor runs.
// The callers have checked every argument; these loops only compute.

#include "platform/imaging/imagingtypes.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace orlix::imaging::detail {

enum class BoxKind {
    Mean,     // the sum divided by the area, rounded to the nearest, a half to even
    HighPass, // area x centre - sum
    Sharpen,  // (17 x centre - sum) / 8, rounded to the nearest, a half to even
};

struct SimdKernels
{
    // Output (x, y) is the median of the side x side samples whose top-left is
    // source (x, y), ranked as unsigned numbers.
    void (*median3)(const std::uint16_t *src, std::ptrdiff_t srcStride, std::uint16_t *dst,
                    std::ptrdiff_t dstStride, Size roi);
    void (*median5)(const std::uint16_t *src, std::ptrdiff_t srcStride, std::uint16_t *dst,
                    std::ptrdiff_t dstStride, Size roi);
    // Output (x, y) from the side x side box whose top-left is source (x, y),
    // saturated to the signed 16-bit range (side 3 or 5). colSums is scratch
    // space of roi.width + side - 1 + boxScratchSpare entries.
    void (*boxFilter)(const std::int16_t *src, std::ptrdiff_t srcStride, std::int16_t *dst,
                      std::ptrdiff_t dstStride, Size roi, int side, BoxKind kind,
                      std::int32_t *colSums);
    // out[i] := sqrt(re^2 + im^2) of the pair (pairs[2i], pairs[2i + 1]), the
    // squares and their sum taken in double precision.
    void (*magnitudes)(const float *pairs, float *out, std::size_t count);
    // The normalised cross-power of count complex elements held as (re, im) pairs:
    // frame[i] := ref[i] x conj(frame[i]), then divided by its magnitude (taken as
    // `magnitudes` takes it) unless that is 0. Every lane rounds as scalar float code
    // does: the products, their sum and the divisions each once.
    void (*normalisedCrossPower)(const float *ref, float *frame, std::size_t count);
    // The largest of values[i] x scale, NaN passed over; minus infinity for none.
    float (*scaledMaximum)(const float *values, std::size_t count, float scale);
    // The exact sum of count samples (the order of the additions never shows).
    std::int64_t (*sumSamples)(const std::int16_t *samples, std::size_t count);
};

constexpr int boxScratchSpare = 16;

// The set for this processor.
const SimdKernels &simdKernels();

// The baseline set, and the AVX2 set when the library has it and the processor
// runs it (null otherwise).
const SimdKernels &baselineKernelSet();
const SimdKernels *avx2Kernels();
#if defined(ORLIX_IMAGING_AVX2)
const SimdKernels &avx2KernelSet();
#endif

// The sums of samplesum_kernels*.cpp, the sumSamples entries of the two sets.
std::int64_t baselineSampleSum(const std::int16_t *samples, std::size_t count);
#if defined(ORLIX_IMAGING_AVX2)
std::int64_t avx2SampleSum(const std::int16_t *samples, std::size_t count);
#endif

// Row `row` of an image whose rows lie `step` bytes apart.
template <typename T> T *rowAt(T *base, int step, int row)
{
    using Byte = std::conditional_t<std::is_const_v<T>, const std::uint8_t, std::uint8_t>;
    return reinterpret_cast<T *>(reinterpret_cast<Byte *>(base) + std::ptrdiff_t(row) * step);
}

} // namespace orlix::imaging::detail
