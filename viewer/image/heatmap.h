#pragma once
// The viewer's heat map, apart from its window: the median-filtered copy of a
// channel's current frame and the colouring of the pixels whose filtered value
// lies farther than a threshold above (or below) the background frame taken
// earlier. The viewer and its movie frames both go through these.

#include "common/jov21.h"

#include <cstdint>

class TLookupTable;

namespace HeatMap {

// The largest entry of the median-size list: 29 x 29.
constexpr int MaxSizeIndex = 14;

// destination := source (width x height samples), then, for sizeIndex s > 0,
// the interior that a (2s + 1) x (2s + 1) mask covers whole is replaced by the
// median (samples ranked as unsigned 16-bit numbers). The border of s pixels
// keeps the current frame's own samples; a mask larger than the frame leaves
// the whole copy unfiltered.
void FilterHeatMapFrame(int sizeIndex, const std::int16_t *source, int width, int height,
                        std::int16_t *destination);

// One pixel: with positive set the rise filtered - background, else the drop
// background - filtered; when it exceeds threshold the pixel takes the
// table's colour of MinPixelValue + rise (MaxPixelValue - drop for a drop),
// taken as a 16-bit signed sample, and the answer is true.
bool HeatMapPixel(const TLookupTable &table, bool positive, int threshold, std::int16_t filtered,
                  std::int16_t background, TRGBTriple &pixel);

// HeatMapPixel over one row of count pixels.
void HeatMapRow(const TLookupTable &table, bool positive, int threshold,
                const std::int16_t *filtered, const std::int16_t *background, TRGBTriple *row,
                int count);

} // namespace HeatMap
