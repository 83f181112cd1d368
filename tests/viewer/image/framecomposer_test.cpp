/*
 * Tests FrameComposer::ComposePanel on a 3 x 2 panel inside a row-padded 3-byte-per-pixel buffer.
 * Each pixel should be the first layer's lookup-table colour ORed with the colours of the later
 * layers. The hook runs once per row, in row order, and what it writes replaces the layers before
 * it, while the last layer is still ORed on top.
 */
#include "viewer/image/framecomposer.h"

#include "common/lookuptable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A custom table from black to top over 0..100, top at and above 100.
std::unique_ptr<TLookupTable> table(TColor top)
{
    auto t = std::make_unique<TLookupTable>();
    TLUTParams p;
    p.colorScheme = CS_CUSTOMLUT;
    p.baseColor = top;
    p.minimalPixelValue = 0;
    p.maximalPixelValue = 100;
    p.minimalPixelColor = 0;
    p.maximalPixelColor = top;
    p.gammaIndex = 1;
    t->SetLUTParams(p);
    return t;
}

// Packs three buffer bytes into a TColor, with the first byte highest, so the results compare
// directly with GetPixelColor.
std::uint32_t bgr(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]; // back to 0x00BBGGRR
}

TEST(FrameComposer, FirstLayerWritesLaterLayersOrAndTheHookSeesTheOwnLayer)
{
    const auto red = table(0x0000FF), green = table(0x00FF00), blue = table(0xFF0000);
    // A 3 x 2 panel at x0 = 1 in rows of 6 pixels padded to 20 bytes.
    const int W = 3, H = 2, x0 = 1, stride = 20;
    const std::vector<std::int16_t> a{0, 50, 100, 200, -5, 30000};
    const std::vector<std::int16_t> b{100, 100, 0, 0, 100, 50};
    const std::vector<std::int16_t> c{100, 0, 0, 0, 0, 0};
    // The 0xEE fill marks bytes the composer must leave alone, such as the padding and the pixel
    // left of x0.
    std::vector<std::uint8_t> bits(stride * H, 0xEE);
    const FrameComposer::Layer layers[] = {
        {green.get(), b.data()}, {red.get(), a.data()}, {blue.get(), c.data()}};
    std::vector<int> hookRows;
    FrameComposer::ComposePanel(bits.data(), stride, x0, W, H, layers, 1,
                                [&](TRGBTriple *row, int y) {
                                    hookRows.push_back(y);
                                    if (y == 1)
                                        row[0] = {0, 0, 0x11}; // the heat colour
                                });
    EXPECT_EQ(hookRows, (std::vector<int>{0, 1}));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Samples are indexed row by row with width W, not stride.
            const int i = y * W + x;
            TColor want =
                green->GetPixelColor(b[i]) | red->GetPixelColor(a[i]) | blue->GetPixelColor(c[i]);
            if (x == 0 && y == 1)
                want = 0x000011 | blue->GetPixelColor(c[i]); // later layers OR into the heat
            // The byte offset skips whole padded rows, then x0 + x pixels; for x = 2, y = 1 that
            // is 20 + 9 = 29.
            EXPECT_EQ(bgr(&bits[y * stride + 3 * (x0 + x)]), want) << x << "," << y;
        }
    EXPECT_EQ(bgr(&bits[3 * 0]), 0xEEEEEEu) << "left of the panel untouched";
    EXPECT_EQ(bgr(&bits[stride + 3 * (x0 + W)]), 0xEEEEEEu) << "right of the panel untouched";
    // Known bytes: saturated green, black red and saturated blue give cyan.
    EXPECT_EQ(bgr(&bits[3 * (x0 + 0)]), 0xFFFF00u);
    // Pixel (1, 1) is sample 4: green 100 is saturated, and red -5, below the range, gives black.
    EXPECT_EQ(bgr(&bits[stride + 3 * (x0 + 1)]), 0x00FF00u) << "green 100 over red -5";
    EXPECT_EQ(bgr(&bits[3 * (x0 + 2)]), 0x0000FFu) << "green 0 (black) over red 100";
    EXPECT_EQ(bgr(&bits[3 * (x0 + 1)]), 0x00FF00u | red->GetPixelColor(50));
}

} // namespace
