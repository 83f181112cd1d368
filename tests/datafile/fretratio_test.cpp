#include "datafile/fretratio.h"

#include "common/lookuptable.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace FRETRatio;

TEST(FRETRatio, RatioOfOnePixel)
{
    const struct
    {
        std::int16_t donor, acceptor;
        int bD, bA, t;
        double ratio;
    } cases[] = {
        {120, 150, 20, 30, 10, 1.2},          // 150 - 30 over 120 - 20
        {120, 580, 20, 30, 10, 0.0},          // 5.5 is dropped, not clamped
        {120, 525, 20, 25, 10, 5.0},          // 5 itself stays
        {29, 500, 20, 0, 10, 0.0},            // D = 9 below t
        {30, 500, 20, 0, 10, 0.0},            // 500 / 10 is dropped
        {30, 25, 20, 0, 10, 2.5},             // D = t is taken
        {120, 39, 20, 30, 10, 0.0},           // A = 9 below t
        {20, 100, 20, 0, 1, 0.0},             // D = 0
        {10, 100, 20, 0, 1, 0.0},             // D negative
        // The differences wrap as 16-bit numbers: -32768 - 1 is 32767.
        {-32768, 32767, 1, 0, 10, 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.donor << "/" << c.acceptor);
        std::vector<double> ratio;
        ComputeRatio(&c.donor, &c.acceptor, 1, c.bD, c.bA, c.t, ratio);
        ASSERT_EQ(ratio.size(), 1u);
        EXPECT_DOUBLE_EQ(ratio[0], c.ratio);
    }
}

TEST(FRETRatio, RenderAndResultCodes)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double ratio, minV, maxV;
        int render;
        int result;
    } cases[] = {
        {1.5, 1.0, 2.0, 1024, 1024},  // Round(1023.5) to even
        {1.0, 1.0, 2.0, 0, 0},
        {2.0, 1.0, 2.0, 2047, 2047},
        {2.0005, 1.0, 2.0, 2048, 2048},
        {3.0, 1.0, 2.0, 2048, 4094},  // above the scale: the file keeps its position
        {0.0, 1.0, 2.0, -1, -2047},   // a rejected pixel
        {0.99, 1.0, 2.0, -1, -20},
        // A scale whose ends nearly meet: codes saturate in the file; the
        // render code is no 32-bit integer and so 0.
        {4.9, 0.1, 0.1000001, 0, 32767},
        {0.0, 4.9, 4.9000001, 0, -32768},
        {inf, 1.0, 2.0, 0, 32767},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ratio << " on " << c.minV << ".." << c.maxV);
        EXPECT_EQ(RenderCode(c.ratio, c.minV, c.maxV), c.render);
        EXPECT_EQ(ResultCode(c.ratio, c.minV, c.maxV), c.result);
    }
}

TEST(FRETRatio, BackgroundLevelRoundsHalfToEven)
{
    EXPECT_EQ(BackgroundLevel(2.5), 2);
    EXPECT_EQ(BackgroundLevel(3.5), 4);
    EXPECT_EQ(BackgroundLevel(20.4), 20);
    EXPECT_EQ(BackgroundLevel(0.0), 0);
}

TEST(FRETRatio, BackgroundAverage)
{
    // Frame i (0-based) holds i + 1 in pixel 0 and -(i + 1) in pixel 1.
    std::vector<std::vector<std::int16_t>> frames;
    for (int i = 0; i < 40; ++i)
        frames.push_back({std::int16_t(i + 1), std::int16_t(-(i + 1)), 32767});
    std::vector<int> asked;
    const auto frame = [&](int f) -> const std::int16_t * {
        asked.push_back(f);
        return f >= 0 && f < int(frames.size()) ? frames[std::size_t(f)].data() : nullptr;
    };
    const struct
    {
        int s, e, count;
        std::int16_t pixel0, pixel1;
    } cases[] = {
        {3, 30, 17, 11, -11}, // frames 3 to 19
        {5, 2, 1, 5, -5},     // one frame when s >= e
        {5, 5, 1, 5, -5},
        {1, 2, 2, 1, -1},     // 3 / 2 truncated toward zero, both signs
        {39, 45, 2, 39, -39}, // frames past the end are not counted
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << ".." << c.e);
        std::vector<std::int16_t> background;
        EXPECT_EQ(AverageBackground(c.s, c.e, 3, frame, background), c.count);
        ASSERT_EQ(background.size(), 3u);
        EXPECT_EQ(background[0], c.pixel0);
        EXPECT_EQ(background[1], c.pixel1);
        EXPECT_EQ(background[2], 32767); // the sum is wide enough
    }
}

TEST(FRETRatio, MedianKeepsTheBorderAndSkipsOversizedMasks)
{
    // 5 x 4 frame of 10s with one spike inside and one on the border.
    const int W = 5, H = 4;
    std::vector<std::int16_t> src(W * H, 10);
    src[1 * W + 2] = 900;
    src[0 * W + 0] = 700;
    std::vector<std::int16_t> out;
    MedianFiltered(src.data(), W, H, 3, out);
    EXPECT_EQ(out[1 * W + 2], 10); // the spike is filtered away
    EXPECT_EQ(out[0 * W + 0], 700); // the border keeps its value
    for (int mask : {5, 7, 29}) {
        SCOPED_TRACE(mask);
        MedianFiltered(src.data(), W, H, mask, out);
        EXPECT_EQ(out, src);
    }
}

TEST(FRETRatio, RenderTakesTheBackgroundOnlyOutsideTheScale)
{
    TLookupTable lut;
    lut.SetLUTType(CS_FALSECOLORS_RED);
    lut.SetMinPixelColor(0x000000);
    lut.SetMaxPixelColor(0x0000FF);
    lut.SetLookupTableColors();
    TLookupTable grey; // grey scale 0..2047
    const std::vector<double> ratio{1.5, 0.0, 3.0};
    const std::int16_t background[] = {1500, 1500, 1023};
    std::uint8_t rgb[9] = {};
    RenderRGB(ratio, 1.0, 2.0, lut, background, &grey, rgb);
    const TColor mid = lut.GetPixelColor(1024);
    EXPECT_EQ(rgb[0], mid & 0xFF);
    EXPECT_EQ(rgb[1], (mid >> 8) & 0xFF);
    EXPECT_EQ(rgb[2], (mid >> 16) & 0xFF);
    // Below and above the scale: the background through its own table.
    EXPECT_EQ(rgb[3], grey.GetPixelColor(1500) & 0xFF);
    EXPECT_EQ(rgb[6], grey.GetPixelColor(1023) & 0xFF);
    EXPECT_NE(rgb[3], rgb[6]);

    RenderRGB(ratio, 1.0, 2.0, lut, nullptr, nullptr, rgb);
    EXPECT_EQ((std::array<int, 3>{rgb[3], rgb[4], rgb[5]}), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ((std::array<int, 3>{rgb[6], rgb[7], rgb[8]}), (std::array<int, 3>{255, 0, 0}));
}

TEST(FRETRatio, ColorBarRunsFromAboveTheScaleToItsBottom)
{
    const int h = 400;
    EXPECT_EQ(ColorBarCode(1, h, h), 2048);
    EXPECT_EQ(ColorBarCode(h - 2, h, h), 0);
}

TEST(FRETRatio, StatsOverEveryPixel)
{
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(StatsText(Stats({0.0, 1.2, 0.5})),
              QStringLiteral("Max FRET in frame: 1.200\rMin FRET in frame: 0.000"));
    // Nothing computed: the starting values.
    EXPECT_EQ(StatsText(Stats({})),
              QStringLiteral("Max FRET in frame: -1.000\rMin FRET in frame: 10.000"));
}
