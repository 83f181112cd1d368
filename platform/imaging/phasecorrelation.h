#pragma once
// The per-sample steps of phase correlation around its transforms: a frame windowed
// while it is converted to floats, and the peak of the correlation surface.

#include "platform/imaging/imagingtypes.h"

#include <cstdint>

namespace orlix::imaging {

// dst (width x height floats, rows dstStep bytes apart) := src x window sample by
// sample; src rows srcStep bytes apart, window width x height factors row by row.
Status windowedSamples(const std::int16_t *src, int srcStep, const float *window, float *dst,
                       int dstStep, Size size);

// The peak of a surface whose values are those stored times scale: the first position,
// rows outer, whose value is above every earlier one and above 0; (0, 0) when no value is
// above 0.
Status correlationPeak(const float *surface, int step, Size size, float scale, Point &peak);

} // namespace orlix::imaging
