#pragma once
// The sum of a run of 16-bit samples, for the averages over ROIs and
// rectangles. The sum is an exact 64-bit integer, so the order in which the
// samples are added never changes a result.

#include <cstddef>
#include <cstdint>

namespace orlix::imaging {

std::int64_t sumSamples(const std::int16_t *samples, std::size_t count);

} // namespace orlix::imaging
