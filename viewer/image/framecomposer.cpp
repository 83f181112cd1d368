/*
 * Writes one panel of a 24-bit image row by row: each row takes the first layer's samples mapped
 * through its table, later layers are ORed in, and the hook runs right after layer hookAfter. An
 * empty size or no layers leaves the image untouched.
 */
#include "viewer/image/framecomposer.h"

#include "common/lookuptable.h"

static_assert(sizeof(TRGBTriple) == 3, "a pixel of a 24-bit scan line");

void FrameComposer::ComposePanel(std::uint8_t *bits, std::ptrdiff_t bytesPerLine, int x0, int width,
                                 int height, std::span<const Layer> layers, int hookAfter,
                                 const RowHook &hook)
{
    if (width <= 0 || height <= 0 || layers.empty())
        return;
    for (int y = 0; y < height; ++y) {
        // x0 counts pixels, so the row pointer steps x0 triples into the scan line.
        auto *row = reinterpret_cast<TRGBTriple *>(bits + y * bytesPerLine) + x0;
        const std::ptrdiff_t offset = std::ptrdiff_t(y) * width;
        for (std::size_t k = 0; k < layers.size(); ++k) {
            const Layer &layer = layers[k];
            if (k == 0)
                layer.lut->MapRow(layer.samples + offset, row, width);
            else
                layer.lut->OrRow(layer.samples + offset, row, width);
            if (hook && int(k) == hookAfter)
                hook(row, y);
        }
    }
}
