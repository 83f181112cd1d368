#include "platform/imaging/phasecorrelation.h"

#include "platform/imaging/simdkernels_p.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace orlix::imaging {
using detail::rowAt;

namespace {

bool holdsRows(int step, int width, std::size_t element)
{
    return std::int64_t(step) >= std::int64_t(width) * std::int64_t(element);
}

} // namespace

Status windowedSamples(const std::int16_t *src, int srcStep, const float *window, float *dst,
                       int dstStep, Size size)
{
    if (!src || !window || !dst)
        return Status::NullPointer;
    if (size.width <= 0 || size.height <= 0)
        return Status::BadSize;
    if (!holdsRows(srcStep, size.width, sizeof(std::int16_t)) ||
        !holdsRows(dstStep, size.width, sizeof(float)))
        return Status::BadStep;
    for (int y = 0; y < size.height; ++y) {
        const std::int16_t *__restrict in = rowAt(src, srcStep, y);
        const float *__restrict factors = window + std::ptrdiff_t(y) * size.width;
        float *__restrict out = rowAt(dst, dstStep, y);
        for (int x = 0; x < size.width; ++x)
            out[x] = float(in[x]) * factors[x];
    }
    return Status::Ok;
}

Status correlationPeak(const float *surface, int step, Size size, float scale, Point &peak)
{
    if (!surface)
        return Status::NullPointer;
    if (size.width <= 0 || size.height <= 0)
        return Status::BadSize;
    if (!holdsRows(step, size.width, sizeof(float)))
        return Status::BadStep;
    // The row maxima in vector lanes; the first row holding the largest one above 0 is
    // then searched for the first sample of that value, which is where a scan in order
    // that keeps only strictly greater values stops.
    const auto &kernels = detail::simdKernels();
    float best = 0.0f;
    int bestRow = -1;
    for (int y = 0; y < size.height; ++y) {
        const float m =
            kernels.scaledMaximum(rowAt(surface, step, y), std::size_t(size.width), scale);
        if (m > best) {
            best = m;
            bestRow = y;
        }
    }
    peak = {0, 0};
    if (bestRow >= 0) {
        const float *row = rowAt(surface, step, bestRow);
        int x = 0;
        while (row[x] * scale != best)
            ++x;
        peak = {x, bestRow};
    }
    return Status::Ok;
}

} // namespace orlix::imaging
