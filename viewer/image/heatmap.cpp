/*
 * Implements the heat map's two steps. FilterHeatMapFrame copies the frame and median-filters the
 * interior a whole mask covers. HeatMapRow then runs HeatMapPixel across a row, which leaves every
 * pixel at or under the threshold as it was.
 */
#include "viewer/image/heatmap.h"

#include "common/lookuptable.h"
#include "datafile/zq_ippi.h"

#include <algorithm>

namespace HeatMap {

void FilterHeatMapFrame(int sizeIndex, const std::int16_t *source, int width, int height,
                        std::int16_t *destination)
{
    if (width <= 0 || height <= 0)
        return;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    // The border compares the current frame, never a frame shown earlier.
    std::copy_n(source, count, destination);
    const int r = std::clamp(sizeIndex, 0, MaxSizeIndex);
    // For example sizeIndex 2 on a 4-wide frame gives 4 <= 4, so the copy stays unfiltered.
    if (r == 0 || width <= 2 * r || height <= 2 * r)
        return;
    const int m = 2 * r + 1;
    // The row stride in bytes, two per 16-bit sample.
    const int step = width * 2;
    // The offset of sample (r, r), where the filtered interior starts in both buffers.
    const std::size_t first = std::size_t(r) * std::size_t(width) + std::size_t(r);
    // The source's samples are ranked by their bit patterns as unsigned numbers.
    ippiFilterMedian_16u_C1R(reinterpret_cast<const std::uint16_t *>(source) + first, step,
                             reinterpret_cast<std::uint16_t *>(destination) + first, step,
                             {width - 2 * r, height - 2 * r}, {m, m}, {r, r});
}

bool HeatMapPixel(const TLookupTable &table, bool positive, int threshold, std::int16_t filtered,
                  std::int16_t background, TRGBTriple &pixel)
{
    const int d = positive ? int(filtered) - int(background) : int(background) - int(filtered);
    // A difference equal to the threshold shows no heat.
    if (d <= threshold)
        return false;
    // For example MinPixelValue 0 with a rise of 150 gives 150, and MaxPixelValue 2047 with a drop
    // of 150 gives 1897.
    const std::int32_t value = positive ? table.MinPixelValue() + d : table.MaxPixelValue() - d;
    pixel = table.PixelTriple(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
    return true;
}

void HeatMapRow(const TLookupTable &table, bool positive, int threshold,
                const std::int16_t *filtered, const std::int16_t *background, TRGBTriple *row,
                int count)
{
    for (int x = 0; x < count; ++x)
        HeatMapPixel(table, positive, threshold, filtered[x], background[x], row[x]);
}

} // namespace HeatMap
