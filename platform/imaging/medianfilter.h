#pragma once
// Median filter of 16-bit samples ranked as unsigned numbers, for odd masks of
// any size up to 255 x 255. The 3 x 3 and 5 x 5 masks run a sorting network over
// vector lanes; the others slide a two-level histogram over the frame, so their
// cost per sample grows with the mask's side, not with its area.

#include "platform/imaging/imagingtypes.h"

#include <cstdint>

namespace orlix::imaging {

// Writes roi.width x roi.height medians to dst. src points at the source sample
// under the first output sample; the mask covers the samples from anchor.x left
// and anchor.y up of it to mask.width - 1 - anchor.x right and mask.height - 1 -
// anchor.y down, all of which must exist. Source and destination may overlap.
Status medianFilter16u(const std::uint16_t *src, int srcStep, std::uint16_t *dst, int dstStep,
                       Size roi, Size mask, Point anchor);

} // namespace orlix::imaging
