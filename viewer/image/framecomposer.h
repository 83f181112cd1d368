#pragma once
// The inner loops of the viewer's display pass and of its movie frames: the
// samples of one or more channels go through their look-up tables into a
// panel of 24-bit pixels (blue, green, red), row by row. The first channel of
// a panel writes its bytes, every later one ORs its bytes into them (channels
// merged into another's panel).

#include "common/jov21.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

class TLookupTable;

class FrameComposer
{
public:
    // One contributing channel: its table and width x height samples, row by row.
    struct Layer
    {
        const TLookupTable *lut = nullptr;
        const std::int16_t *samples = nullptr;
    };
    // Runs on a panel row right after the layer hookAfter has been written or
    // ORed into it (the heat map replaces pixels of the panel's own channel there).
    using RowHook = std::function<void(TRGBTriple *row, int y)>;

    // The panel's pixel (x, y) lies at bits + y * bytesPerLine + 3 * (x0 + x).
    static void ComposePanel(std::uint8_t *bits, std::ptrdiff_t bytesPerLine, int x0, int width,
                             int height, std::span<const Layer> layers, int hookAfter = -1,
                             const RowHook &hook = {});
};
