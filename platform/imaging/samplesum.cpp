#include "platform/imaging/samplesum.h"

#include "platform/imaging/simdkernels_p.h"

namespace orlix::imaging {

std::int64_t sumSamples(const std::int16_t *samples, std::size_t count)
{
    // A row of a ROI is often short: the kernel is looked up once, not at every call.
    static const auto kernel = detail::simdKernels().sumSamples;
    return kernel(samples, count);
}

} // namespace orlix::imaging
