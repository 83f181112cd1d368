#include "datafile/timagingaverageframegroup.h"
#include "datafile/timagingframegroup.h"

#include "fakeframedocument.h"

#include <gtest/gtest.h>

namespace {

using Samples = std::vector<std::int16_t>;

// Every line holds 1 .. width.
Samples rampLines(int width, int height)
{
    Samples s;
    for (int y = 0; y < height; ++y)
        for (int x = 1; x <= width; ++x)
            s.push_back(std::int16_t(x));
    return s;
}

Samples line(const TImagingFrame &f, int y)
{
    Samples s;
    for (int x = 0; x < f.Width(); ++x)
        s.push_back(f.Pixels(x, y));
    return s;
}

TEST(TImagingFrameGroupTest, XPixelShiftTruncatesAndMovesOddLines)
{
    FakeFrameDocument doc;
    doc.width = 8;
    doc.height = 2;
    doc.enabled = {true, false, true, false};
    for (int f = 0; f < 2; ++f) {
        doc.appendFrame(0, rampLines(8, 2));
        doc.appendFrame(2, rampLines(8, 2));
    }
    doc.frameCount = 2;
    auto group = TImagingFrameGroup::Create(&doc);
    ASSERT_TRUE(group->channels[0] && group->channels[2] && !group->channels[1]);

    group->SetXPixelShift(2.9);
    group->LoadFrame(0);
    EXPECT_EQ(line(*group->channels[2], 0), (Samples{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(line(*group->channels[2], 1), (Samples{0, 0, 1, 2, 3, 4, 5, 6}));
    group->SetXPixelShift(-1.5);
    group->LoadFrame(0);
    EXPECT_EQ(line(*group->channels[0], 1), (Samples{2, 3, 4, 5, 6, 7, 8, 0}));
    EXPECT_EQ(group->FrameIndex(), 0);
    EXPECT_EQ(group->channels[0]->frameIndex, 0);
    group->SetFrameIndex(1);
    EXPECT_EQ(group->channels[2]->frameIndex, 1);
}

TEST(TImagingFrameGroupTest, SymmetricFramesChooseTheShiftedLinesByHeight)
{
    struct Case
    {
        TScanMode mode;
        bool symmetric;
        int height;
        int frame;
        int shiftedParity; // lines y with y % 2 == this are shifted
    };
    const Case cases[] = {
        {SM_XY_MOVIE, true, 4, 3, 0},   {SM_XY_MOVIE, true, 4, 4, 1},
        {SM_XY_MOVIE, true, 3, 3, 1},   {SM_FASTSTACK, true, 4, 1, 0},
        {SM_REGIONSCAN, true, 4, 1, 0}, {SM_TIMELAPSE, true, 4, 1, 1},
        {SM_XY_MOVIE, false, 4, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " symmetric " << c.symmetric << " height "
                                        << c.height << " frame " << c.frame);
        FakeFrameDocument doc;
        doc.scanMode = c.mode;
        doc.symmetricYScan = c.symmetric;
        doc.width = 3;
        doc.height = c.height;
        if (c.mode == SM_REGIONSCAN)
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < 3; ++x)
                    doc.regionPts.push_back({x, y});
        for (int f = 0; f <= c.frame; ++f)
            doc.appendFrame(0, rampLines(3, c.height));
        doc.frameCount = c.frame + 1;
        auto group = TImagingFrameGroup::Create(&doc);
        group->SetXPixelShift(1);
        group->LoadFrame(c.frame);
        for (int y = 0; y < c.height; ++y)
            EXPECT_EQ(line(*group->channels[0], y),
                      (y % 2 == c.shiftedParity ? Samples{0, 1, 2} : Samples{1, 2, 3}))
                << "line " << y;
    }
}

TEST(TImagingFrameGroupTest, ManualOffsetsMoveWholeFramesAndAreBounded)
{
    FakeFrameDocument doc;
    doc.width = 3;
    doc.height = 3;
    doc.appendFrame(0, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    doc.appendFrame(0, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    doc.frameCount = 2;
    auto group = TImagingFrameGroup::Create(&doc);
    EXPECT_FALSE(group->ManualFrameShifting());
    group->SetManualFrameShifting(true);
    ASSERT_EQ(group->manualOffsets.size(), 2u);

    group->AddFrameOffset(1, -1, 1);
    group->AddFrameOffset(1, 0, 7);  // no such frame
    group->AddFrameOffset(1, 0, -1); // no such frame
    group->AddFrameOffset(-4, 0, 1); // |1 - 4| is not less than the width 3
    group->AddFrameOffset(0, -3, 1);
    EXPECT_EQ(group->manualOffsets[1], (TPoint{1, -1}));
    EXPECT_EQ(group->manualOffsets[0], (TPoint{0, 0}));

    group->LoadFrame(1);
    // One to the right and one up: the left column and the bottom row become 0.
    EXPECT_EQ(group->channels[0]->data, (Samples{0, 4, 5, 0, 7, 8, 0, 0, 0}));
    group->LoadFrame(0);
    EXPECT_EQ(group->channels[0]->data, (Samples{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    group->SetManualFrameShifting(true);
    EXPECT_EQ(group->manualOffsets[1], (TPoint{0, 0}));
    group->SetManualFrameShifting(false);
    EXPECT_TRUE(group->manualOffsets.empty());
    group->AddFrameOffset(1, 1, 0); // nothing to add to
    EXPECT_TRUE(group->manualOffsets.empty());
}

TEST(TImagingFrameGroupTest, GroupsForResultsTakeTheirSizeFromTheCaller)
{
    FakeFrameDocument doc;
    doc.width = 4;
    doc.height = 3;
    doc.enabled = {false, true, false, false};
    const long objects = orlix::com::objectCount();
    auto group = TImagingFrameGroup::CreateForOp(&doc);
    ASSERT_TRUE(group->channels[0]);
    EXPECT_EQ(group->channels[0]->data.size(), 12u);
    EXPECT_EQ(group->FrameWidth(), 0);
    EXPECT_EQ(orlix::com::objectCount(), objects + 1);
    group->SetFrameWidth(2);
    group->SetFrameHeight(5);
    EXPECT_EQ(group->channels[0]->data.size(), 10u);
    group.reset();
    EXPECT_EQ(orlix::com::objectCount(), objects);
}

class AverageGroupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        doc.width = 2;
        doc.height = 1;
        doc.enabled = {true, true, false, false};
        doc.fillFrames(1, 10); // frame f holds f everywhere
        doc.fillFrames(0, 10, 100);
        doc.frameCount = 10;
    }
    std::vector<int> framesRead()
    {
        std::vector<int> frames;
        for (const auto &[ch, position] : doc.reads) {
            EXPECT_EQ(ch, 1) << "only the reference channel is read";
            frames.push_back(int(position / 4));
        }
        doc.reads.clear();
        return frames;
    }
    FakeFrameDocument doc;
};

TEST_F(AverageGroupTest, RollingWindowReadsOnlyEnteringFrames)
{
    auto group = TImagingAverageFrameGroup::CreateAvgGroup(&doc, 3, 1);
    EXPECT_EQ(group->FrameIndex(), -1);
    const TImagingFrame &avg = *group->channels[1];
    struct Step
    {
        int frame;
        std::vector<int> reads;
        std::int16_t average;
    };
    const Step steps[] = {
        {0, {0, 1, 2}, 1}, // (0 + 1 + 2) / 3
        {1, {3}, 2},       // frames 1 to 3
        {9, {9}, 9},       // no overlap, one frame left
        {8, {8}, 8},       // frames 8 and 9: 8.5 truncated
        {5, {5, 6, 7}, 6}, // no overlap
        {3, {3, 4}, 4},    // backwards: frame 5 stays, 3 and 4 enter
        {3, {}, 4},        // the current frame
        {10, {}, 4},       // past the last frame
        {-1, {}, 4},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.frame);
        group->SetFrameIndex(s.frame);
        EXPECT_EQ(framesRead(), s.reads);
        EXPECT_EQ(avg.data, (Samples{s.average, s.average}));
    }
    EXPECT_EQ(group->FrameIndex(), 3);
    EXPECT_EQ(avg.frameIndex, 3);
    EXPECT_EQ(group->channels[0]->data, (Samples{0, 0})) << "other channels are not loaded";
}

TEST_F(AverageGroupTest, AverageTruncatesWithoutOverflow)
{
    FakeFrameDocument d;
    d.width = 2;
    d.height = 1;
    d.appendFrame(0, {2047, 20000});
    d.appendFrame(0, {2047, 20000});
    d.appendFrame(0, {2046, -20000});
    d.frameCount = 3;
    auto group = TImagingAverageFrameGroup::CreateAvgGroup(&d, 3, 0);
    group->SetFrameIndex(0);
    EXPECT_EQ(group->channels[0]->data, (Samples{2046, 6666}));
    group->SetFrameIndex(1); // frames 1 and 2
    EXPECT_EQ(group->channels[0]->data, (Samples{2046, 0}));
    auto two = TImagingAverageFrameGroup::CreateAvgGroup(&d, 2, 0);
    two->SetFrameIndex(0);
    EXPECT_EQ(two->channels[0]->data, (Samples{2047, 20000}));
}

// An average of one frame (a count of 1, or below 1) is the frame as stored, extremes
// included, read once per move; a region scan's frame has its points' samples at their
// pixels and 0 between them.
TEST_F(AverageGroupTest, AverageOfOneFrameIsTheFrameReadOnce)
{
    const std::vector<Samples> frames{{-32768, 32767, -1}, {5, -7, 2047}, {0, 1, -2048}};
    FakeFrameDocument d;
    d.width = 3;
    d.height = 1;
    for (const Samples &f : frames)
        d.appendFrame(0, f);
    d.frameCount = 3;
    for (int count : {1, 0}) {
        SCOPED_TRACE(count);
        auto group = TImagingAverageFrameGroup::CreateAvgGroup(&d, count, 0);
        for (int f : {0, 2, 1, 1, 0}) {
            SCOPED_TRACE(f);
            d.reads.clear();
            const bool current = group->FrameIndex() == f;
            group->SetFrameIndex(f);
            EXPECT_EQ(group->channels[0]->data, frames[std::size_t(f)]);
            EXPECT_EQ(group->FrameIndex(), f);
            EXPECT_EQ(d.reads.size(), current ? 0u : 1u);
        }
    }

    FakeFrameDocument r;
    r.width = 3;
    r.height = 1;
    r.scanMode = SM_REGIONSCAN;
    r.regionPts = {{2, 0}, {0, 0}};
    r.appendFrame(0, {4, 9});
    r.appendFrame(0, {-6, 8});
    r.frameCount = 2;
    auto group = TImagingAverageFrameGroup::CreateAvgGroup(&r, 1, 0);
    group->SetFrameIndex(0);
    EXPECT_EQ(group->channels[0]->data, (Samples{9, 0, 4}));
    group->SetFrameIndex(1);
    EXPECT_EQ(group->channels[0]->data, (Samples{8, 0, -6}));
}

} // namespace
