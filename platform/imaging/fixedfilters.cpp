#include "platform/imaging/fixedfilters.h"

#include "platform/imaging/regionsource_p.h"
#include "platform/imaging/simdkernels_p.h"

#include <vector>

namespace orlix::imaging {
namespace {

// Runs one of the box filters over the region. Sums are taken column by column
// down the mask and then along the row; the divisions round to the nearest, a
// half to the even neighbour (the rounding the program uses wherever it
// rounds). The box means never meet a half, as 9 and 25 are odd; the sharpen
// filter's division by 8 does.
Status boxFilter(const std::int16_t *src, int srcStep, std::int16_t *dst, int dstStep, Size roi,
                 int maskSide, detail::BoxKind kind)
{
    if (maskSide != 3 && maskSide != 5)
        return Status::BadMask;
    const int h = maskSide / 2;
    if (roi.width > INT32_MAX - 2 * h - detail::boxScratchSpare)
        return Status::BadSize;
    if (Status s = detail::checkFilterArgs(src, srcStep, dst, dstStep, roi, roi.width + 2 * h);
        s != Status::Ok)
        return s;
    const detail::SourceWindow<std::int16_t> window(src, srcStep, dst, dstStep, roi, Point{h, h},
                                                    Point{h, h});
    std::vector<std::int32_t> colSums(std::size_t(roi.width) + 2 * h + detail::boxScratchSpare);
    detail::simdKernels().boxFilter(window.origin(), window.stride(), dst, dstStep / 2, roi,
                                    maskSide, kind, colSums.data());
    return Status::Ok;
}

} // namespace

Status lowpass16s(const std::int16_t *src, int srcStep, std::int16_t *dst, int dstStep, Size roi,
                  int maskSide)
{
    return boxFilter(src, srcStep, dst, dstStep, roi, maskSide, detail::BoxKind::Mean);
}

Status highpass16s(const std::int16_t *src, int srcStep, std::int16_t *dst, int dstStep, Size roi,
                   int maskSide)
{
    return boxFilter(src, srcStep, dst, dstStep, roi, maskSide, detail::BoxKind::HighPass);
}

Status sharpen16s(const std::int16_t *src, int srcStep, std::int16_t *dst, int dstStep, Size roi)
{
    // 16 c - (sum - c) = 17 c - sum
    return boxFilter(src, srcStep, dst, dstStep, roi, 3, detail::BoxKind::Sharpen);
}

} // namespace orlix::imaging
