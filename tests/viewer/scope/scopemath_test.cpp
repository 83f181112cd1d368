#include "viewer/scope/scopemath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace scopemath;

namespace {

TEST(ScopeMath, InitialTimeBases)
{
    const Timing t{1000, 0.1};
    const struct
    {
        double T;
        int item;
        std::int32_t sweep;
        bool frames;
    } cases[] = {{10, 5, 10000, false},
                 {0.25, 0, 200, false},
                 {-5, FramesItem, 500, true},
                 {600, 10, 600000, false}};
    for (const auto &c : cases) {
        const InitialTimeBase r = InitialTimeBaseOf(c.T, t);
        EXPECT_EQ(r.item, c.item) << c.T;
        EXPECT_EQ(r.sweepSize, c.sweep) << c.T;
        EXPECT_EQ(r.frames, c.frames) << c.T;
    }
    EXPECT_EQ(InitialTimeBaseOf(-5, t).frameCount, 5);
    EXPECT_EQ(TimeBaseItems().at(5), QString("10 s"));
    EXPECT_EQ(TimeBaseItems().at(11), QString("Frames"));
}

TEST(ScopeMath, SweepSizesAreAtLeastTwoAndFitThirtyTwoBits)
{
    EXPECT_EQ(SweepSizeOf(10, 1000), 10000);
    EXPECT_EQ(SweepSizeOf(0.0001, 1000), MinSweepSize); // Round(0.1) = 0
    EXPECT_FALSE(SweepSizeOf(600, 1e9));                // 6e11 samples
    EXPECT_FALSE(SweepSizeOf(std::nan(""), 1000));
    EXPECT_FALSE(SweepSizeOf(1, std::numeric_limits<double>::infinity()));
}

TEST(ScopeMath, FramesAndOffsets)
{
    const Timing t{1000, 0.5};
    EXPECT_EQ(OffsetOfFrame(3, t), 1500);
    EXPECT_EQ(FrameIndexOf(1749, t), 3);
    EXPECT_EQ(FrameIndexOf(1750, t), 4); // 3.5 -> 4
    EXPECT_EQ(FrameIndexOf(1250, t), 2); // 2.5 -> 2
    EXPECT_EQ(FrameCountOf(10000, t), 20);
    // A document without a usable frame duration or frequency has no frames.
    for (const Timing bad : {Timing{1000, 0}, Timing{0, 0.5}, Timing{1000, -1},
                             Timing{std::nan(""), 0.5}, Timing{1000, INFINITY}}) {
        EXPECT_EQ(FrameIndexOf(1500, bad), 0);
        EXPECT_EQ(FrameCountOf(10000, bad), 0);
        EXPECT_FALSE(OffsetOfFrame(3, bad));
    }
    EXPECT_FALSE(OffsetOfFrame(std::numeric_limits<std::int32_t>::max(), Timing{1e6, 1}));
}

TEST(ScopeMath, PanelsSplitTheScopeArea)
{
    const auto rows = SplitPanels(50, 350, 3); // 301 rows
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].height(), 100);
    EXPECT_EQ(rows[1].height(), 100);
    EXPECT_EQ(rows[2].height(), 101);
    EXPECT_EQ(rows[1].top, 150);
    EXPECT_EQ(rows[2].bottom, 350);
    EXPECT_TRUE(SplitPanels(0, 10, 0).empty());
}

TEST(ScopeMath, ColumnsTakeTheirHighestAndLowestSample)
{
    std::vector<std::int16_t> s(1001);
    for (int i = 0; i < 1001; ++i)
        s[std::size_t(i)] = std::int16_t(i % 10 == 3 ? i : -i);
    std::vector<MinMax> cols(101);
    const Filled f = DecimateColumns(s.data(), 1001, 1001, 101, cols.data());
    EXPECT_EQ(f.first, 0);
    EXPECT_EQ(f.last, 100);
    // Column c covers samples 10c .. 10c + 9; the last only sample 1000.
    EXPECT_EQ(cols[0].max, 3);
    EXPECT_EQ(cols[0].min, -9);
    EXPECT_EQ(cols[7].max, 73);
    EXPECT_EQ(cols[7].min, -79);
    EXPECT_EQ(cols[100].max, -1000);
    EXPECT_EQ(cols[100].min, -1000);

    // A sweep shorter than the view: columns past the data stay unfilled.
    std::vector<MinMax> shortCols(101, MinMax{77, 77});
    const Filled g = DecimateColumns(s.data(), 495, 1001, 101, shortCols.data());
    EXPECT_EQ(g.first, 0);
    EXPECT_EQ(g.last, 49);
    EXPECT_EQ(shortCols[49].min, -494); // cut at the last loaded sample
    EXPECT_EQ(shortCols[50].max, 77);
    EXPECT_FALSE(DecimateColumns(s.data(), 0, 1001, 101, shortCols.data()).any());
    // More columns than samples: each column shows its one sample.
    std::vector<MinMax> wide(700);
    EXPECT_EQ(DecimateColumns(s.data(), 2, 2, 700, wide.data()).last, 699);
    EXPECT_EQ(wide[699].max, s[1]);
}

// Long columns go through vector lanes: every extreme is found wherever it
// lies, in a lane, in the second half of a block or in the tail.
TEST(ScopeMath, LongColumnsFindEveryExtreme)
{
    const int n = 100003, W = 7;
    std::vector<std::int16_t> s(n);
    std::uint32_t seed = 12345;
    for (auto &v : s) {
        seed = seed * 1664525u + 1013904223u;
        v = std::int16_t((seed >> 16) % 2001) - 1000;
    }
    // Extremes at a block's first lane, its second half and a column's tail.
    s[16] = 32767;
    s[14300 + 11] = -32768;
    s[n - 1] = 30000;
    std::vector<MinMax> cols(W);
    ASSERT_EQ(DecimateColumns(s.data(), n, n, W, cols.data()).last, W - 1);
    for (int c = 0; c < W; ++c) {
        const std::int64_t i = std::int64_t(c) * (n - 1) / (W - 1);
        std::int64_t j = std::int64_t(c + 1) * (n - 1) / (W - 1) - 1;
        j = std::min<std::int64_t>(std::max(j, i), n - 1);
        // The exact bounds round; the extremes above lie far inside their columns.
        if (i + 1 >= j)
            continue; // the last column holds the last sample only
        const auto [lo, hi] = std::minmax_element(s.begin() + i + 1, s.begin() + j);
        EXPECT_GE(cols[std::size_t(c)].max, *hi) << c;
        EXPECT_LE(cols[std::size_t(c)].min, *lo) << c;
    }
    EXPECT_EQ(cols[0].max, 32767);
    EXPECT_EQ(cols[0].min, -32768);
    EXPECT_EQ(cols[W - 1].max, 30000);
}

TEST(ScopeMath, AutoscaleLeavesATenthBeyondEachEnd)
{
    const struct
    {
        int hi, lo, top, extent;
    } cases[] = {
        {2000, -1000, 2200, 3301},      // the ordinary case
        {-100, -1000, -90, 1011},       // all negative: both ends still inside
        {2000, 1000, 2200, 1301},       // all positive
        {500, 500, 550, 101},           // flat
        {0, 0, 50, 100},                // flat at zero: the minimum extent
        {32767, -32768, 32767, 65536},  // clipped at both ends of 16 bits
        {-32768, -32768, -29491, 3278}, // the low end cut at 16 bits
    };
    for (const auto &c : cases) {
        const YScale s = Autoscale(c.hi, c.lo);
        EXPECT_EQ(s.yTop, c.top) << c.hi << " " << c.lo;
        EXPECT_EQ(s.YExtent, c.extent) << c.hi << " " << c.lo;
        // Every sample of the trace lies in the view.
        EXPECT_LE(c.hi, s.yTop);
        EXPECT_GE(c.lo, s.yTop - s.YExtent + 1);
    }
}

TEST(ScopeMath, YZoomStepsAndEnds)
{
    YScale s{32767, 65535};
    const std::int32_t expected[] = {32768, 13107};
    for (std::int32_t e : expected) {
        s = *YZoomIn(s);
        EXPECT_EQ(s.YExtent, e);
    }
    s = *YZoomOut(s);
    EXPECT_EQ(s.YExtent, 32768);
    s = *YZoomOut(s);
    EXPECT_EQ(s.YExtent, 65536);
    EXPECT_FALSE(YZoomOut(s));
    EXPECT_FALSE(YZoomIn(YScale{0, 65}));
    // The centre stays.
    const YScale c = *YZoomIn(YScale{1000, 32768});
    EXPECT_EQ(c.yTop, 1000 + 13107 / 2 - 32768 / 2);
}

TEST(ScopeMath, PanelConversions)
{
    const YScale fresh{32767, 65535};
    EXPECT_EQ(RawToPixel(32767, fresh, 99), 0);
    EXPECT_EQ(RawToPixel(-32767, fresh, 99), 99);
    EXPECT_EQ(PixelToRaw(0, fresh, 99), 32767);
    EXPECT_EQ(PixelToRaw(99, fresh, 99), -32767);
    EXPECT_NEAR(TrackPosToRaw(RawToTrackPos(1000, fresh, 99), fresh, 99), 1000,
                65534 / 99); // a row's worth
    EXPECT_DOUBLE_EQ(RawToPhysical(16384, 10, 1, 0), 5.0);
    EXPECT_EQ(FormatValue(4096, 10, 1, 0, tpMILLI, "V"), QString("1.25 mV"));
    EXPECT_EQ(ScreenXToSample(0, 1000, 101, 500), 500);
    EXPECT_EQ(ScreenXToSample(100, 1000, 101, 500), 1499);
}

TEST(ScopeMath, Texts)
{
    const Timing t{1000, 0.5};
    EXPECT_EQ(TimePerDivText(10000, t, 4, false), QString("2.50 s per div"));
    EXPECT_EQ(TimePerDivText(500, t, 4, false), QString("125.00 ms per div"));
    EXPECT_EQ(TimePerDivText(300000, t, 4, false), QString("1.25 min per div"));
    EXPECT_EQ(TimePerDivText(4000, t, 4, true), QString("2.00 frames per div"));
    EXPECT_EQ(TimePerDivText(4000, Timing{1000, 0}, 4, true), QString("0.00 frames per div"));
    EXPECT_EQ(FormatTime(250, 1000), QString("250.00 ms"));
    EXPECT_EQ(FormatTime(1500, 1000), QString("1.500 s"));
    EXPECT_EQ(FormatTime(-250, 1000), QString("-250.00 ms"));
    EXPECT_EQ(FormatTime(250, 0), QString("0.00 ms"));
}

} // namespace
