// The mouse tools' arithmetic: window positions to frame pixels, the readout
// texts, and the values handed to the plot windows.

#include "viewer/image/mousetools.h"
#include "viewer/roiplot/roiplotdata.h"

#include "common/numeric.h"
#include "datafile/troilist.h"
#include "tests/viewer/viewertest.h"

#include <gtest/gtest.h>

using namespace orlix::test;

namespace {

// The expected pixel is floor((v - 100) / zoom), clamped to 0..9. At zoom 3, 106 gives 2. At 0.5,
// 101 gives 2. At 0.25, 103 gives 12, clamped to 9. At zoom 1, 99 gives -1, clamped to 0.
TEST(MouseTools, ScreenToFrameFloorsAndClamps)
{
    // A panel starting at window column 100 over a frame 10 pixels wide.
    struct Case
    {
        double zoom;
        int v, want;
    };
    // At zoom 2 both window columns of pixel i name i (rounding sent 2i + 1
    // to i + 1 for odd i).
    const Case cases[] = {{1, 100, 0}, {1, 109, 9}, {1, 110, 9},   {1, 99, 0},     {1, -5000, 0},
                          {2, 100, 0}, {2, 101, 0}, {2, 102, 1},   {2, 103, 1},    {2, 107, 3},
                          {2, 119, 9}, {2, 120, 9}, {3, 105, 1},   {3, 106, 2},    {3, 129, 9},
                          {5, 104, 0}, {5, 149, 9}, {0.5, 101, 2}, {0.25, 102, 8}, {0.25, 103, 9}};
    for (const Case &k : cases)
        EXPECT_EQ(MouseTools::ScreenToFrame(k.v, 100, k.zoom, 10), k.want)
            << "zoom " << k.zoom << " at " << k.v;
}

TEST(MouseTools, ChannelAtPointAndClamp)
{
    // Rectangles are inclusive of their right and bottom edges. Channels 1 and 2 share one
    // rectangle, so the enabled flags decide which of them a point names.
    const std::array<TRect, 4> rects{TRect{0, 0, 9, 9}, TRect{12, 0, 21, 9}, TRect{12, 0, 21, 9},
                                     TRect{24, 0, 33, 9}};
    EXPECT_EQ(MouseTools::ChannelAtPoint(rects, {true, true, false, true}, 9, 9), 0);
    EXPECT_EQ(MouseTools::ChannelAtPoint(rects, {true, true, false, true}, 10, 5), -1); // gap
    EXPECT_EQ(MouseTools::ChannelAtPoint(rects, {true, true, false, true}, 12, 0), 1);
    // With channels 0 and 1 disabled, the shared rectangle names channel 2.
    EXPECT_EQ(MouseTools::ChannelAtPoint(rects, {false, false, true, true}, 15, 3), 2);
    // The y of 10 is one below the bottom edge of 9, so no channel is hit.
    EXPECT_EQ(MouseTools::ChannelAtPoint(rects, {true, true, false, true}, 33, 10), -1);
    // The point is clamped to the inclusive edges: x 40 to the right edge 21, y -3 to the top 0.
    EXPECT_EQ(MouseTools::ClampToRect(rects[1], 40, -3), (TPoint{21, 0}));
    EXPECT_EQ(MouseTools::ClampToRect(rects[1], 15, 4), (TPoint{15, 4}));
}

TEST(MouseTools, PositionTexts)
{
    MouseTools::PositionUnits px;
    MouseTools::PositionUnits xz;
    xz.xzMovie = true;
    MouseTools::PositionUnits um;
    um.microns = true;
    um.micronsPerPixel = 2;
    um.magnification = 4;
    MouseTools::PositionUnits xzum = um;
    xzum.xzMovie = true;
    xzum.xzSpan = 30;
    xzum.frameHeight = 60;
    EXPECT_EQ(MouseTools::PositionText(px, 5, -5), "X: 5, Y: -5");
    EXPECT_EQ(MouseTools::PositionText(xz, 5, 7), "X: 5, Z: 7");
    // Microns are pixels times microns per pixel over magnification: 5 * 2 / 4 = 2.5 and 3 * 2 / 4
    // = 1.5.
    EXPECT_EQ(MouseTools::PositionText(um, 5, 3), QString::fromUtf8("2.5 µm, 1.5 µm"));
    EXPECT_EQ(MouseTools::PositionText(xzum, 5, 3), QString::fromUtf8("2.5 µm, 1.5 µm"));
    EXPECT_EQ(MouseTools::RulerText(5, 2, 4), QString::fromUtf8("5.0 pixels   2.5 µm"));
    // No magnification recorded: taken as 1, not "inf".
    um.magnification = 0;
    // With magnification 1: 5 * 2 = 10 and 3 * 2 = 6.
    EXPECT_EQ(MouseTools::PositionText(um, 5, 3), QString::fromUtf8("10.0 µm, 6.0 µm"));
    EXPECT_EQ(MouseTools::RulerText(5, 2, 0), QString::fromUtf8("5.0 pixels   10.0 µm"));
}

using ROIPlotsTest = ViewerTest;

TEST_F(ROIPlotsTest, LineProfileAlongTheLongerAxis)
{
    ViewerFile spec;
    spec.width = 40;
    spec.height = 20;
    spec.sample = [](int, int f, int x, int y) { return std::int16_t(100 * y + x + 1000 * f); };
    TJovFile *doc = open(spec);
    // 30 pixels along x, 5 along y: 31 values, y following by MulDiv.
    auto p = ROIPlots::LineProfile(*doc, 1, 0, TRect{2, 3, 32, 8}, "v");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->PlotType, ptLineProfile);
    ASSERT_EQ(p->dataBuffer.size(), 31u);
    // fromFrame and toFrame carry the profile's start and end x, 2 and 32, not frame numbers.
    EXPECT_EQ(p->fromFrame, 2);
    EXPECT_EQ(p->toFrame, 32);
    EXPECT_EQ(p->caption, "v- Line Profile: (2, 3) to (32, 8)");
    for (int i = 0; i <= 30; ++i)
        EXPECT_EQ(p->dataBuffer[std::size_t(i)], 1000 + 100 * (3 + MulDiv(i, 5, 30)) + 2 + i);
    EXPECT_EQ(p->frameRate, 0);

    // Drawn backwards and mostly vertical: the end points swap, y runs.
    p = ROIPlots::LineProfile(*doc, 0, 0, TRect{6, 19, 1, 4}, "v");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->caption, "v- Line Profile: (1, 4) to (6, 19)");
    // The vertical span of 15 exceeds the horizontal span of 5, so there are 16 values: the first
    // at (1, 4) is 401 and the last at (6, 19) is 1906.
    ASSERT_EQ(p->dataBuffer.size(), 16u);
    EXPECT_EQ(p->dataBuffer.front(), 100 * 4 + 1);
    EXPECT_EQ(p->dataBuffer.back(), 100 * 19 + 6);

    // A 9 x 9 diagonal gives no profile, while a zero-wide vertical line of 10 pixels gives one.
    EXPECT_FALSE(ROIPlots::LineProfile(*doc, 0, 0, TRect{0, 0, 9, 9}, "v"));
    EXPECT_TRUE(ROIPlots::LineProfile(*doc, 0, 0, TRect{0, 0, 0, 10}, "v"));
}

TEST_F(ROIPlotsTest, TimeCourseSeriesAndWindowValues)
{
    ViewerFile spec;
    spec.frames = 4;
    spec.analogAndVideo = true; // 1000 Hz
    spec.enabled = {true, true, true, false};
    TJovFile *doc = open(spec);
    // The file is marked as floating point after opening, which makes the plot type ptFPROI and
    // supplies the channel limits.
    doc->Properties().fIsFPFile = true;
    doc->Properties().minFPValues = {0, 0, -1, 0};
    doc->Properties().maxFPValues = {0, 0, 3, 0};
    TROIList list;
    list.AddRectangularROI(0, {0, 0, 1, 1}, 0);
    list.AddRectangularROI(2, {2, 1, 3, 1}, 0);
    // This is ROI index 1, over frames 1 to 3. Its caption numbers it from one, as "ROI: 2".
    const TROIPlotData plot = ROIPlots::TimeCourse(*doc, list, 1, 1, 3, "file - Viewer 1");
    EXPECT_EQ(plot.PlotType, ptFPROI);
    EXPECT_EQ(plot.minFPValue, -1); // the ROI's channel, not the first
    EXPECT_EQ(plot.maxFPValue, 3);
    EXPECT_EQ(plot.caption, "file - Viewer 1- ROI: 2");
    EXPECT_EQ(plot.roiIndex, 1);
    EXPECT_DOUBLE_EQ(plot.frameRate, 0.05);
    // With analog sampling at 1000 Hz, the rate handed on is 1 / 1000.
    EXPECT_DOUBLE_EQ(plot.analogSamplingRate, 0.001);
    EXPECT_EQ(plot.fromFrame, 1);
    EXPECT_EQ(plot.toFrame, 3);
    ASSERT_EQ(plot.dataBuffer.size(), 3u);
    for (int f = 1; f <= 3; ++f) // mean of x 2..3 at y 1, channel 2
        EXPECT_DOUBLE_EQ(plot.dataBuffer[std::size_t(f - 1)], 10 * 2.5 + 7 + 26 + 50 * f);

    ViewerFile plain;
    plain.frames = 2;
    // A second file name, so the plain file does not overwrite the first one.
    path = dir.file("plain.qyf");
    TJovFile *doc2 = open(plain);
    const TROIPlotData p2 = ROIPlots::TimeCourse(*doc2, list, 0, 0, 1, "w");
    EXPECT_EQ(p2.PlotType, ptROI);
    EXPECT_EQ(p2.analogSamplingRate, 0); // no analog channel
}

} // namespace
