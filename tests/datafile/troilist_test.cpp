/*
 * Exercises the ROI classes and TROIList: pixel enumeration, centres, hit tests, shifts refused at
 * the edge of the coordinate range, background flags, selection and numbering, drawing into a
 * QImage, means over frames, and the XML ROI file. pixelSet reduces an ROI to the set of pixels it
 * covers, and load feeds in-memory bytes to LoadROIs through a QBuffer. roiFile and rectElement
 * assemble file text for the load cases. The file tests cover saving, loading files of another
 * writer, damaged files, every cut of a file, large objects and the memory cost of unused
 * elements. peakMemoryRiseKiB forks a child so the memory high-water mark reflects only the
 * measured load.
 */
#include "datafile/troilist.h"

#include "common/numeric.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "fakeframedocument.h"
#include "fakejovfileui.h"
#include "testsupport.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>

using orlix::test::ScratchDir;

namespace {

// Order and repeats are dropped, so comparisons check only which pixels an ROI covers.
std::set<std::pair<int, int>> pixelSet(const TSimpleROI &roi)
{
    std::set<std::pair<int, int>> s;
    for (int i = 0; i < roi.PixelCount(); ++i)
        s.insert({roi.GetPixels(i).x, roi.GetPixels(i).y});
    return s;
}

// Loads from memory, so cases need no files; the cut test checks that this gives the same result
// as loading from a path.
bool load(TROIList &list, const QByteArray &xml)
{
    QBuffer buffer;
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly);
    return list.LoadROIs(buffer);
}

// Wraps elements in the version 1.0 signature and a Count. The count is raw text, so cases can
// pass "", "0" or "two".
QByteArray roiFile(const QByteArray &elements, const QByteArray &count = "1")
{
    return "<?xml version=\"1.0\"?><ROIs><Signature>QEL ROI file v.1.0</Signature><Count>" + count +
           "</Count>" + elements + "</ROIs>";
}

// One rectangle ROI element named ROI<n> with colour 255; extra is placed after Color for optional
// children such as IsBackground.
QByteArray rectElement(int n, const QByteArray &channel, const QByteArray &rect,
                       const QByteArray &extra = {})
{
    const QByteArray name = "ROI" + QByteArray::number(n);
    return "<" + name + "><ROIType>Rectangle</ROIType><ROIRect>" + rect + "</ROIRect><Channel>" +
           channel + "</Channel><Color>255</Color>" + extra + "</" + name + ">";
}

} // namespace

TEST(ROIClasses, PixelsCentresAndHitTests)
{
    TROIList list;
    // {4, 4, 2, 3} is normalised to left 2, top 3, right 4, bottom 4. Rectangle pixels are
    // inclusive, so 3 columns x 2 rows = 6 pixels, listed row by row: index 4 is (3, 4). The
    // centre's y of 3.5 comes out as 3.
    list.AddRectangularROI(0, {4, 4, 2, 3}, 0xFF); // corners in any order
    const TSimpleROI &rect = *list.GetROIs(0);
    EXPECT_EQ(rect.ROIRect(), (TRect{2, 3, 4, 4}));
    EXPECT_EQ(rect.PixelCount(), 6);
    EXPECT_EQ(rect.GetPixels(4), (TPoint{3, 4}));
    EXPECT_TRUE(rect.PtInROI({4, 4}));
    EXPECT_FALSE(rect.PtInROI({5, 4}));
    EXPECT_EQ(rect.Center(), (TPoint{3, 3}));

    // The ellipse's rectangle counts as pixel edges: the last column and row drop out.
    list.AddEllipticalROI(0, {0, 0, 3, 3}, 0xFF);
    const TSimpleROI &ellipse = *list.GetROIs(1);
    // Nine pixels, the 3 x 3 block from 0 to 2; GetPixels past the end, index 9, returns (0, 0).
    EXPECT_EQ(ellipse.PixelCount(), 9);
    for (const auto &[x, y] : pixelSet(ellipse)) {
        EXPECT_LE(x, 2);
        EXPECT_LE(y, 2);
    }
    EXPECT_EQ(ellipse.GetPixels(9), (TPoint{0, 0}));
    // Row by row, each row left to right.
    list.AddEllipticalROI(0, {3, 2, 12, 9}, 0xFF);
    const TSimpleROI &wide = *list.GetROIs(2);
    std::vector<std::pair<int, int>> order;
    for (int i = 0; i < wide.PixelCount(); ++i)
        order.push_back({wide.GetPixels(i).y, wide.GetPixels(i).x});
    // Pixels are sorted by row and then by column, none listed twice; the top row y 2 starts at x
    // 5, not at the box's left edge 3.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(std::set(order.begin(), order.end()).size(), order.size());
    EXPECT_EQ(order.front(), (std::pair<int, int>{2, 5}));
    list.DeleteROI(2);
    // Removing the later ROI leaves the ellipse usable; (3, 1) is outside it because column 3 is
    // an edge, not a pixel.
    EXPECT_FALSE(ellipse.PtInROI({3, 1}));

    // The polygon's rectangle becomes the region's box.
    list.AddPolygonalROI(1, {{10, 10}, {20, 10}, {20, 14}}, 0xFF);
    const TSimpleROI &triangle = *list.GetROIs(2);
    // The box starts at x 11 although a vertex sits at 10, and the centre (16, 11) is not the
    // box's midpoint.
    EXPECT_EQ(triangle.ROIRect(), (TRect{11, 10, 20, 14}));
    EXPECT_EQ(triangle.Center(), (TPoint{16, 11}));
    std::int64_t spanPixels = 0;
    // Runs are half-open, [x0, x1): their widths add up to the pixel count exactly.
    triangle.ForEachRowSpan(INT32_MAX, [&](std::span<const orlix::region::Span> runs) {
        for (const auto &run : runs)
            spanPixels += run.x1 - run.x0;
    });
    EXPECT_EQ(std::int64_t(triangle.PixelCount()), spanPixels);

    list.AddObjectROI(0, {}, 0xFF);
    // An object with no points has centre (0, 0).
    EXPECT_EQ(list.GetROIs(3)->Center(), (TPoint{0, 0}));
    list.AddObjectROI(0, {{1, 1}, {2, 1}, {4, 2}}, 0xFF);
    // The centre is the mean of the points rounded down: x (1 + 2 + 4) / 3 = 2.33 gives 2, y 4 / 3
    // gives 1. Hit tests match only listed points, so (3, 2) between them misses.
    EXPECT_EQ(list.GetROIs(4)->Center(), (TPoint{2, 1}));
    EXPECT_TRUE(list.GetROIs(4)->PtInROI({4, 2}));
    EXPECT_FALSE(list.GetROIs(4)->PtInROI({3, 2}));
}

TEST(ROIClasses, ShiftsMoveEveryPixel)
{
    TROIList list;
    list.AddRectangularROI(0, {0, 0, 3, 2}, 0);
    list.AddEllipticalROI(0, {0, 0, 7, 5}, 0);
    list.AddPolygonalROI(0, {{0, 0}, {6, 1}, {2, 5}}, 0);
    list.AddFreeHandROI(0, {{0, 0}, {6, 0}, {6, 4}, {3, 1}, {0, 4}}, 0);
    list.AddObjectROI(0, {{1, 1}, {2, 2}}, 0);
    // Each class is shifted by (10, -1), and its new pixel set must be the old one moved by that
    // much.
    for (int i = 0; i < list.Count(); ++i) {
        SCOPED_TRACE(i);
        TSimpleROI &roi = *list.GetROIs(i);
        std::set<std::pair<int, int>> expected;
        for (const auto &[x, y] : pixelSet(roi))
            expected.insert({x + 10, y - 1});
        roi.Shift({10, -1});
        EXPECT_EQ(pixelSet(roi), expected);
        EXPECT_FALSE(expected.empty());
    }
    // The object's rectangle lands at (10, -1), the point (0, 0) moved by the shift, not the box
    // of its points.
    EXPECT_EQ(list.GetROIs(4)->ROIRect(), (TRect{10, -1, 10, -1})); // an object's rectangle moves too
}

// A move that would take a coordinate past the 32-bit range is refused as a
// whole: the ROI keeps every point where it was; a move up to the range's
// end is made.
TEST(ROIClasses, AShiftPastTheCoordinateRangeIsRefused)
{
    constexpr std::int32_t hi = INT32_MAX, lo = INT32_MIN;
    struct Case
    {
        const char *name;
        TPoint refused;
        TPoint made;
    };
    // Each class once near the largest and once near the smallest coordinates.
    TROIList list;
    // The rectangle's right edge hi - 1 plus 2 passes INT32_MAX, so the shift is refused; plus 1
    // reaches it exactly and is made.
    list.AddRectangularROI(0, {hi - 3, 0, hi - 1, 2}, 0);
    // The ellipse is refused by its bottom edge: hi - 2 plus 3 passes INT32_MAX, plus 2 reaches
    // it.
    list.AddEllipticalROI(0, {0, hi - 8, 7, hi - 2}, 0);
    list.AddPolygonalROI(0, {{hi - 6, 0}, {hi - 1, 1}, {hi - 4, 5}}, 0);
    list.AddFreeHandROI(0, {{lo, 0}, {lo + 6, 0}, {lo + 6, 4}, {lo + 3, 1}, {lo, 4}}, 0);
    list.AddObjectROI(0, {{hi - 2, 1}, {hi - 1, 1}, {hi - 1, 2}}, 0);
    list.AddObjectROI(0, {{1, lo + 1}, {2, lo + 2}}, 0);
    // Each refused shift takes some coordinate one past the range (the polygon's right edge hi - 1
    // plus hi, the free hand's left edge lo minus 1); each made shift ends at most on INT32_MAX or
    // INT32_MIN.
    const Case cases[] = {
        {"rectangle", {2, 0}, {1, 0}},         {"ellipse", {0, 3}, {-5, 2}},
        {"polygon", {hi, hi}, {1, -3}},        {"free hand", {-1, 0}, {0, 7}},
        {"object", {2, 0}, {1, -2}},           {"object at the top", {0, -2}, {0, -1}},
    };
    ASSERT_EQ(list.Count(), int(std::size(cases)));
    for (int i = 0; i < list.Count(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        TSimpleROI &roi = *list.GetROIs(i);
        const auto pixels = pixelSet(roi);
        const TRect rect = roi.ROIRect();
        const TPoint center = roi.Center();
        ASSERT_FALSE(pixels.empty());
        // A refused shift returns false and leaves pixels, box and centre exactly as they were.
        EXPECT_FALSE(roi.Shift(c.refused));
        EXPECT_EQ(pixelSet(roi), pixels);
        EXPECT_EQ(roi.ROIRect(), rect);
        EXPECT_EQ(roi.Center(), center);
        std::set<std::pair<int, int>> moved;
        for (const auto &[x, y] : pixels)
            moved.insert({x + c.made.x, y + c.made.y});
        EXPECT_TRUE(roi.Shift(c.made));
        EXPECT_EQ(pixelSet(roi), moved);
    }
}

TEST(ROIList, BackgroundSelectionAndNumbering)
{
    TROIList list;
    for (int i = 0; i < 4; ++i)
        list.AddRectangularROI(i == 3 ? 1 : 0, {i * 10, 0, i * 10 + 5, 5}, 0);
    list.SetSelectedROIIndex(2);
    list.ToggleBackground(0);
    EXPECT_EQ(list.GetBackgroundROI(0), list.GetROIs(0));
    // A channel has at most one background: flagging ROI 2 clears ROI 0's flag.
    list.ToggleBackground(2); // moves the flag within channel 0
    EXPECT_FALSE(list.GetROIs(0)->IsBackground());
    EXPECT_EQ(list.GetBackgroundROI(0), list.GetROIs(2));
    list.ToggleBackground(2); // and off again
    EXPECT_EQ(list.GetBackgroundROI(0), nullptr);
    // Indices outside the list are ignored rather than refused with an error.
    list.ToggleBackground(4); // outside the list: nothing
    list.ToggleBackground(-1);

    list.ToggleBackground(1);
    // The last ROI, 3, is on channel 1, so ROI 1's background flag on channel 0 is left alone.
    list.SetLastROIAsBackground(); // channel 1: ROI 1 of channel 0 keeps its flag
    EXPECT_TRUE(list.GetROIs(1)->IsBackground());
    EXPECT_TRUE(list.GetROIs(3)->IsBackground());

    // Only ROIs of the given channel are searched: (22, 3) is in ROI 2 on channel 0, no ROI of
    // channel 1 holds it, and (32, 3) is in ROI 3.
    EXPECT_EQ(list.ROIOfPt(0, {22, 3}), 2);
    EXPECT_EQ(list.ROIOfPt(1, {22, 3}), -1);
    EXPECT_EQ(list.ROIOfPt(1, {32, 3}), 3);

    list.SetSelectedROIIndex(1);
    list.DeleteROI(7); // ignored, selection kept
    list.DeleteROI(-1);
    EXPECT_EQ(list.SelectedROI(), list.GetROIs(1));
    // Deleting the selected ROI clears the selection, and the remaining ROIs renumber from 1 in
    // list order.
    list.DeleteROI(1);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.SelectedROIIndex(), -1);
    EXPECT_EQ(list.SelectedROI(), nullptr);
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.GetROIs(i)->ROIIndex(), i + 1);
    // An index past the end gives nullptr.
    EXPECT_EQ(list.GetROIs(5), nullptr);

    list.AddObjectROI(0, {{1, 1}}, 0);
    list.AddObjectROI(0, {{1, 1}, {2, 2}}, 0);
    // Both objects hold (1, 1); the later one, index 4, is returned.
    EXPECT_EQ(list.PtInObject({1, 1}), list.GetROIs(4)); // the last one holding it
    EXPECT_EQ(list.PtInObject({9, 9}), nullptr);
}

TEST(ROIDraw, OffsetsByteOrderAndClipping)
{
    // BGR888 stores each pixel as blue, green, red bytes, so red 0x0000FF shows as {0, 0, 255} in
    // the scan line.
    QImage bitmap(20, 6, QImage::Format_BGR888);
    const auto pixel = [&](int x, int y) {
        const uchar *p = bitmap.constScanLine(y) + 3 * x;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    TROIList list;
    const TColor red = 0x0000FF;
    list.AddObjectROI(0, {{1, 1}}, red);
    // With the offset of 10, (-11, 2) would land at x -1 and (30, 2) at x 40, both outside the
    // 20-column image, and (1, 99) is below it; they are skipped, not clipped to an edge.
    list.AddObjectROI(2, {{1, 1}, {-11, 2}, {30, 2}, {1, 99}}, red); // outside points skipped
    bitmap.fill(Qt::black);
    list.GetROIs(0)->Draw(bitmap, 10, pmCopy, false, 0, -1);
    list.GetROIs(1)->Draw(bitmap, 10, pmCopy, false, 1, -1);
    EXPECT_EQ(pixel(1, 1), (std::array<int, 3>{0, 0, 255})); // channel 0 ignores the offset
    EXPECT_EQ(pixel(11, 1), (std::array<int, 3>{0, 0, 255})); // blue, green, red bytes
    EXPECT_EQ(QColor(bitmap.pixel(11, 1)), QColor(Qt::red));
    EXPECT_EQ(pixel(9, 2), (std::array<int, 3>{0, 0, 0}));

    // Exclusive-or drawing twice gives the picture back.
    list.AddRectangularROI(1, {2, 1, 6, 4}, 0x00FF00);
    list.AddPolygonalROI(1, {{0, 0}, {8, 5}, {3, 5}}, 0xFFFFFF);
    list.AddEllipticalROI(1, {1, 0, 9, 6}, 0x808080);
    bitmap.fill(QColor(10, 20, 30));
    const QImage before = bitmap.copy();
    for (int i = 2; i < 5; ++i)
        list.GetROIs(i)->Draw(bitmap, 3, pmXor, false, i, -1);
    // The first pass must change something, or the restore check below would prove nothing.
    EXPECT_NE(bitmap, before);
    for (int i = 2; i < 5; ++i)
        list.GetROIs(i)->Draw(bitmap, 3, pmXor, false, i, -1);
    EXPECT_EQ(bitmap, before);

    // The rectangle's outline lands xOffset to the right; the selection handle is filled.
    bitmap.fill(Qt::black);
    list.GetROIs(2)->Draw(bitmap, 3, pmCopy, false, 2, 2);
    EXPECT_EQ(QColor(bitmap.pixel(5, 1)), QColor(Qt::green));
    EXPECT_EQ(QColor(bitmap.pixel(9, 3)), QColor(Qt::green));
    EXPECT_EQ(QColor(bitmap.pixel(7, 2)), QColor(Qt::green)); // handle around (2, 1)
}

TEST(ROIAverage, PixelsInsideTheFrameOnly)
{
    FakeFrameDocument doc;
    doc.width = 8;
    doc.height = 6;
    // An 8 x 6 frame whose sample at (x, y) is x + 100 y, so each mean below can be worked out by
    // hand.
    auto frame = TImagingFrame::CreateWithoutAutoObject(&doc, 0, 0);
    frame->data.resize(48);
    for (int i = 0; i < 48; ++i)
        frame->data[std::size_t(i)] = std::int16_t(i % 8 + 100 * (i / 8)); // x + 100 y
    TROIList list;
    list.AddRectangularROI(0, {6, 4, 9, 9}, 0);           // (6..7, 4..5) inside
    list.AddEllipticalROI(0, {0, 0, 3, 3}, 0);            // 3 x 3 block
    list.AddObjectROI(0, {{1, 1}, {50, 1}, {-1, 0}}, 0); // one pixel inside
    list.AddObjectROI(0, {{50, 50}}, 0);                 // none inside
    list.AddPolygonalROI(0, {{-4, -4}, {2, -4}, {2, 2}, {-4, 2}}, 0); // (0..1, 0..1)
    // (6..7, 4..5) holds 406, 407, 506 and 507, mean 456.5. The 3 x 3 block has mean x 1 and y 1,
    // giving 101. The single in-frame object pixel (1, 1) is 101. No pixel in the frame gives 0.
    // The polygon's 0, 1, 100 and 101 give 50.5. A null frame gives 0.
    EXPECT_DOUBLE_EQ(ROIAverage(frame.get(), *list.GetROIs(0)), 456.5);
    EXPECT_DOUBLE_EQ(ROIAverage(frame.get(), *list.GetROIs(1)), 101.0);
    EXPECT_DOUBLE_EQ(ROIAverage(frame.get(), *list.GetROIs(2)), 101.0);
    EXPECT_DOUBLE_EQ(ROIAverage(frame.get(), *list.GetROIs(3)), 0.0);
    EXPECT_DOUBLE_EQ(ROIAverage(frame.get(), *list.GetROIs(4)), 50.5);
    EXPECT_DOUBLE_EQ(ROIAverage(nullptr, *list.GetROIs(0)), 0.0);
}

TEST(ROIAverage, DocumentUsesTheROIsOwnChannel)
{
    RecordingUi ui;
    auto ws = TJovFile::CreateWorkspace(4, 3, "Workspace 1", ui);
    ASSERT_TRUE(ws->OpenedOK());
    auto g = TImagingFrameGroup::CreateForOp(ws.get());
    g->SetFrameWidth(4);
    g->SetFrameHeight(3);
    // Sample i of the 4 x 3 frame holds i, so the box (1..2, 1..2) covers samples 5, 6, 9 and 10,
    // mean 7.5.
    for (std::size_t i = 0; i < g->channels[0]->data.size(); ++i)
        g->channels[0]->data[i] = std::int16_t(i);
    ws->AddFrameGroup(std::move(g));
    TROIList list;
    list.AddRectangularROI(0, {1, 1, 2, 2}, 0); // samples 5, 6, 9, 10
    list.AddRectangularROI(1, {1, 1, 2, 2}, 0); // channel 1 has no frames
    EXPECT_DOUBLE_EQ(ws->GetROIAverageValue(list, 0, 0), 7.5);
    // The ROI's own channel, 1, is used; it has no frames, so the mean is 0. A missing ROI or
    // frame also gives 0.
    EXPECT_DOUBLE_EQ(ws->GetROIAverageValue(list, 1, 0), 0.0);
    EXPECT_DOUBLE_EQ(ws->GetROIAverageValue(list, 2, 0), 0.0);  // no such ROI
    EXPECT_DOUBLE_EQ(ws->GetROIAverageValue(list, 0, 5), 0.0);  // no such frame
}

// The means by rows and spans against the pixel-by-pixel means they replaced,
// on random frames whose samples end before, at and after their last row, with
// ROIs of every kind and rectangles reaching past every edge.
// Rectangles of more rows than one batch of runs, and edges at the ends of the
// coordinate range: the mean of the part inside the frame.
TEST(ROIAverage, TallAndUnboundedRectangles)
{
    // A 3 x 600 frame, so rectangles can span many rows; samples run from -500 to 500.
    constexpr int w = 3, h = 600;
    RecordingUi ui;
    auto ws = TJovFile::CreateWorkspace(w, h, "Workspace 1", ui);
    auto g = TImagingFrameGroup::CreateForOp(ws.get());
    g->SetFrameWidth(w);
    g->SetFrameHeight(h);
    auto &data = g->channels[0]->data;
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::int16_t(i * 37 % 1001 - 500);
    ws->AddFrameGroup(std::move(g));
    // Edges at INT32_MIN and INT32_MAX, boxes reaching past every side, and a box right of every
    // column, which covers no pixel and must give 0.
    const TRect rects[] = {{-5, -10, INT32_MAX, 700},
                           {1, 255, 1, 257},
                           {0, 0, 2, 511},
                           {INT32_MIN, 300, 0, INT32_MAX},
                           {INT32_MAX, 0, INT32_MAX, 10}};
    for (const TRect &r : rects) {
        double sum = 0;
        std::int64_t count = 0;
        // The reference clips each box to the frame, so {1, 255, 1, 257} covers three samples in
        // column 1.
        for (std::int64_t y = std::max(r.top, 0); y <= std::min(r.bottom, h - 1); ++y)
            for (std::int64_t x = std::max(r.left, 0); x <= std::min(r.right, w - 1); ++x) {
                sum += data[std::size_t(y * w + x)];
                ++count;
            }
        TROIList list;
        list.AddRectangularROI(0, r, 0);
        EXPECT_DOUBLE_EQ(ws->GetROIAverageValue(list, 0, 0), count ? sum / double(count) : 0.0)
            << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST(ROIAverage, RowSumsGiveThePixelByPixelMeans)
{
    constexpr int w = 61, h = 47;
    std::mt19937 rng(2105);
    std::uniform_int_distribution<int> any(-32768, 32767), coord(-12, 75);
    RecordingUi ui;
    // Sample counts: exactly w * h, 13 short of it, five rows short, and two rows plus three
    // samples over.
    for (const std::size_t samples : {std::size_t(w * h), std::size_t(w * h - 13),
                                      std::size_t(w * (h - 5)), std::size_t(w * (h + 2) + 3)}) {
        SCOPED_TRACE(samples);
        auto ws = TJovFile::CreateWorkspace(w, h, "Workspace 1", ui);
        auto g = TImagingFrameGroup::CreateForOp(ws.get());
        g->SetFrameWidth(w);
        g->SetFrameHeight(h);
        TImagingFrame &frame = *g->channels[0];
        frame.data.resize(samples);
        for (auto &v : frame.data)
            v = std::int16_t(any(rng));
        ws->AddFrameGroup(std::move(g));

        // ROIAverage: the in-frame pixels of the ROI's list, rows cut to
        // whole rows of samples.
        const std::int64_t rows = std::min<std::int64_t>(h, std::int64_t(samples) / w);
        // Averages the ROI's listed pixels one by one; a pixel listed twice is counted twice.
        const auto pixelMean = [&](const TSimpleROI &roi) {
            double sum = 0;
            std::int64_t count = 0;
            for (int i = 0; i < roi.PixelCount(); ++i) {
                const TPoint p = roi.GetPixels(i);
                if (p.x >= 0 && p.x < w && p.y >= 0 && p.y < rows) {
                    sum += frame.data[std::size_t(p.y * w + p.x)];
                    ++count;
                }
            }
            return count == 0 ? 0.0 : sum / double(count);
        };
        // GetAverage: every pixel of the rectangle read through Pixels (0
        // outside the samples) over the rectangle's whole area.
        const auto rectMean = [&](const TRect &r) {
            double sum = 0;
            for (int y = r.top; y <= r.bottom; ++y)
                for (int x = r.left; x <= r.right; ++x)
                    sum += frame.Pixels(x, y);
            const double area = (double(r.right) - r.left + 1) * (double(r.bottom) - r.top + 1);
            return std::int32_t(Round(sum / area));
        };
        for (int round = 0; round < 60; ++round) {
            TRect r{coord(rng), coord(rng), coord(rng), coord(rng)};
            // A box whose right edge is left of its left, or whose bottom is above its top, has no
            // area and must give 0.
            EXPECT_EQ(ws->GetAverage(0, 0, r), r.right < r.left || r.bottom < r.top ? 0 : rectMean(r))
                << r.left << "," << r.top << "," << r.right << "," << r.bottom;
            TROIList list;
            list.AddRectangularROI(0, r, 0);
            list.AddEllipticalROI(0, r, 0);
            list.AddPolygonalROI(0, {{coord(rng), coord(rng)}, {coord(rng), coord(rng)},
                                     {coord(rng), coord(rng)}, {coord(rng), coord(rng)}}, 0);
            list.AddFreeHandROI(0, {{coord(rng), coord(rng)}, {coord(rng), coord(rng)},
                                    {coord(rng), coord(rng)}}, 0);
            TPtsArray points;
            for (int i = 0; i < 40; ++i)
                points.push_back({coord(rng), coord(rng)});
            list.AddObjectROI(0, points, 0);
            // Rows walked both ways as a detected object lists them, a pixel
            // listed twice, points no frame holds.
            const int x0 = coord(rng), y0 = coord(rng);
            // Points at the top of the range that no frame holds, plus one ordinary pixel.
            list.AddObjectROI(0, {{INT32_MAX, y0}, {x0 - 1, INT32_MAX}, {x0, y0}}, 0);
            TPtsArray walked;
            for (int x = x0; x < x0 + 20; ++x)
                walked.push_back({x, y0});
            // The second row is walked right to left for 56 pixels, after which (x0 + 3, y0 + 1)
            // is listed a second time.
            for (int x = x0 + 25; x >= x0 - 30; --x)
                walked.push_back({x, y0 + 1});
            walked.push_back({x0 + 3, y0 + 1});
            list.AddObjectROI(0, walked, 0);
            // EXPECT_EQ compares the doubles exactly, so the row-based means must equal the
            // pixel-by-pixel sums bit for bit.
            for (int i = 0; i < list.Count(); ++i)
                EXPECT_EQ(ws->GetROIAverageValue(list, i, 0), pixelMean(*list.GetROIs(i)))
                    << "ROI " << i << " of round " << round;
            // Shifted, the object's rows move with it.
            list.GetROIs(list.Count() - 1)->Shift({coord(rng), coord(rng)});
            EXPECT_EQ(ws->GetROIAverageValue(list, list.Count() - 1, 0),
                      pixelMean(*list.GetROIs(list.Count() - 1)));
        }
    }
}

namespace {

// The ROI elements' child names in file order.
std::vector<QStringList> childOrder(const QByteArray &xml)
{
    // The document element is depth 1, each ROI element depth 2 and their children depth 3.
    std::vector<QStringList> order;
    QXmlStreamReader r(xml);
    int depth = 0;
    while (!r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2 && r.name().startsWith(QLatin1String("ROI")) && r.name() != QLatin1String("ROIs"))
                order.emplace_back();
            else if (depth == 3)
                order.back() << r.name().toString();
        } else if (t == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return order;
}

void fillEveryClass(TROIList &list)
{
    // Corners are given reversed; the saved ROIRect must be "1,2,5,6".
    list.AddRectangularROI(1, {5, 6, 1, 2}, 0x0000FF);
    // 0x80000005 read as a signed 32-bit number is -2147483643, the text the saved file must hold.
    list.AddEllipticalROI(0, {10, 10, 20, 16}, 0x80000005); // system-colour bit kept
    list.ToggleBackground(1);
    list.AddPolygonalROI(2, {{0, 0}, {9, 2}, {3, 8}}, 0x00FF00);
    list.AddFreeHandROI(3, {{1, 1}, {6, 1}, {6, 5}, {3, 2}, {1, 5}}, 0x123456);
    list.ToggleBackground(3);
    list.AddObjectROI(0, {{4, 4}, {5, 4}}, 0xFF0000);
    // An object with no points, which is saved without a Pixels child.
    list.AddObjectROI(1, {}, 0xFF0000);
}

} // namespace

TEST(ROIFile, RoundTripKeepsClassesOrderAndFlags)
{
    ScratchDir dir;
    const QString path = dir.file("rois.roi");
    TROIList empty;
    // An empty list returns false and creates no file.
    EXPECT_FALSE(empty.SaveROIs(path)); // nothing to save
    EXPECT_FALSE(QFile::exists(path));

    TROIList list;
    fillEveryClass(list);
    ASSERT_TRUE(list.SaveROIs(path));
    const QByteArray xml = orlix::test::readFile(path);

    // The children are listed per class, in the order each class writes them: the ellipse writes
    // ROIType last, the free hand adds Border, and the object writes Pixels first.
    const std::vector<QStringList> expected{
        {"ROIType", "ROIRect", "Channel", "IsBackground", "Color"},
        {"ROIRect", "Channel", "IsBackground", "Color", "ROIType"},
        {"ROIType", "Vertices", "ROIRect", "Channel", "IsBackground", "Color"},
        {"ROIType", "ROIRect", "Channel", "IsBackground", "Color", "Border"},
        {"Pixels", "ROIType", "ROIRect", "Channel", "IsBackground", "Color"},
        {"ROIType", "ROIRect", "Channel", "IsBackground", "Color"},
    };
    EXPECT_EQ(childOrder(xml), expected);
    EXPECT_TRUE(xml.contains("<Signature>QEL ROI file v.1.0</Signature>"));
    EXPECT_TRUE(xml.contains("<Count>6</Count>"));
    EXPECT_TRUE(xml.contains("<ROIRect>1,2,5,6</ROIRect>"));
    // True is written as -1; vertex and pixel lists end in a trailing comma.
    EXPECT_TRUE(xml.contains("<IsBackground>-1</IsBackground>"));
    EXPECT_TRUE(xml.contains("<Color>-2147483643</Color>"));
    EXPECT_TRUE(xml.contains("<Vertices>0,0,9,2,3,8,</Vertices>"));
    EXPECT_TRUE(xml.contains("<Pixels>4,4,5,4,</Pixels>"));

    // xmllint must find the file well-formed, independent of this reader.
    const auto lint = orlix::test::runProgram("xmllint", {"--noout", path});
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();

    TROIList back;
    // Loading resets the selection to -1 and replaces the list's contents.
    back.SetSelectedROIIndex(0);
    ASSERT_TRUE(back.LoadROIs(path));
    EXPECT_EQ(back.SelectedROIIndex(), -1);
    ASSERT_EQ(back.Count(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const TSimpleROI &a = *list.GetROIs(i), &b = *back.GetROIs(i);
        EXPECT_EQ(typeid(a), typeid(b));
        EXPECT_EQ(a.Channel(), b.Channel());
        EXPECT_EQ(a.Color(), b.Color());
        EXPECT_EQ(a.IsBackground(), b.IsBackground());
        EXPECT_EQ(a.ROIRect(), b.ROIRect());
        EXPECT_EQ(pixelSet(a), pixelSet(b));
    }
    EXPECT_TRUE(back.GetROIs(1)->IsBackground());
    EXPECT_TRUE(back.GetROIs(3)->IsBackground());

    back.SetSelectedROIIndex(2);
    // A missing file returns false yet keeps the six loaded ROIs; the selection is still reset.
    EXPECT_FALSE(back.LoadROIs(dir.file("missing.roi")));
    EXPECT_EQ(back.Count(), 6);
    EXPECT_EQ(back.SelectedROIIndex(), -1);
}

// Files written by another XML writer, in UTF-8 and in UTF-16 with a byte-order mark.
TEST(ROIFile, LoadsFilesOfAnotherWriter)
{
    ScratchDir dir;
    // ElementTree writes the children in another order, names the background flag "True", and
    // gives the polygon no ROIRect, which the reader must work out from its vertices.
    const char *script = R"(
import sys
import xml.etree.ElementTree as ET
root = ET.Element('ROIs')
ET.SubElement(root, 'Signature').text = 'QEL ROI file v.1.0'
ET.SubElement(root, 'Count').text = '2'
r = ET.SubElement(root, 'ROI0')
for k, v in [('ROIType', 'Ellipse'), ('ROIRect', '0,0,10,8'), ('Channel', '1'), ('IsBackground', 'True'), ('Color', '65280')]:
    ET.SubElement(r, k).text = v
r = ET.SubElement(root, 'ROI1')
for k, v in [('Color', '255'), ('Channel', '0'), ('Vertices', '0,0,4,0,4,4,0,4,'), ('ROIType', 'Polygon')]:
    ET.SubElement(r, k).text = v
tree = ET.ElementTree(root)
tree.write(sys.argv[1], encoding='utf-8', xml_declaration=True)
tree.write(sys.argv[2], encoding='utf-16', xml_declaration=True)
)";
    const QString utf8 = dir.file("a.roi"), utf16 = dir.file("b.roi");
    const auto r = orlix::test::runPython(QString::fromLatin1(script), {utf8, utf16});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The UTF-16 output starts with the little-endian byte-order mark FF FE.
    ASSERT_TRUE(orlix::test::readFile(utf16).startsWith("\xff\xfe"));
    for (const QString &path : {utf8, utf16}) {
        TROIList list;
        ASSERT_TRUE(list.LoadROIs(path)) << path.toStdString();
        ASSERT_EQ(list.Count(), 2);
        EXPECT_TRUE(list.GetROIs(0)->IsBackground());
        EXPECT_EQ(list.GetROIs(0)->Color(), 0x00FF00u);
        EXPECT_EQ(list.GetROIs(0)->ROIRect(), (TRect{0, 0, 10, 8}));
        EXPECT_EQ(list.GetROIs(1)->PixelCount(), 16);
        EXPECT_EQ(list.GetROIs(1)->ROIRect(), (TRect{0, 0, 4, 4}));
    }
}

TEST(ROIFile, RefusedAndDamagedFiles)
{
    const QByteArray ok = rectElement(0, "0", "0,0,3,3");
    // 70 vertices whose y alternates between 9 and 0, 140 numbers in all; the reader keeps only
    // the first 64 vertices.
    QByteArray seventy;
    for (int i = 0; i < 70; ++i)
        seventy += QByteArray::number(i) + "," + QByteArray::number(i % 2 ? 0 : 9) + ",";
    // Seven levels of tenfold entities: the 20 characters of a expand to 2 * 10^7 characters in g,
    // and the file must be refused.
    const QByteArray laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE ROIs [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>"
        "<ROIs><Signature>&g;</Signature></ROIs>";
    struct Case
    {
        const char *name;
        QByteArray file;
        bool result;
        int count; // the list held one ROI before
    };
    // A case either loads entirely or is refused as a whole. A bad channel, number or box, or a
    // missing colour, after a good ROI still keeps the old list. Elements past Count, or of an
    // unknown type, are ignored.
    const Case cases[] = {
        {"another version", roiFile(ok).replace("v.1.0", "v.1.1"), false, 1},
        {"not XML", "ROIs,Signature,QEL ROI file v.1.0", false, 1},
        {"entity expansion", laughs, false, 1},
        {"count zero", roiFile(ok, "0"), false, 1},
        {"count missing", roiFile(ok, ""), false, 1},
        {"count not a number", roiFile(ok, "two"), false, 1},
        {"one rectangle", roiFile(ok), true, 1},
        {"elements beyond count ignored", roiFile(ok + rectElement(1, "0", "0,0,1,1")), true, 1},
        {"huge count stops at the elements present",
         roiFile(ok + rectElement(1, "0", "0,0,1,1"), "2147483647"), true, 2},
        {"unknown type skipped", roiFile(ok + "<ROI1><ROIType>Line</ROIType></ROI1>" + rectElement(2, "1", "1,1,2,2"), "3"), true, 2},
        {"channel out of range", roiFile(ok + rectElement(1, "4", "0,0,1,1"), "2"), false, 1},
        {"negative channel", roiFile(ok + rectElement(1, "-1", "0,0,1,1"), "2"), false, 1},
        {"rectangle not a number", roiFile(ok + rectElement(1, "0", "0,0,1"), "2"), false, 1},
        {"huge rectangle", roiFile(ok + rectElement(1, "0", "0,0,100000,100000"), "2"), false, 1},
        {"huge ellipse",
         roiFile(ok + "<ROI1><ROIType>Ellipse</ROIType><ROIRect>-2147483648,-2147483648,2147483647,"
                      "2147483647</ROIRect><Channel>0</Channel><Color>0</Color></ROI1>", "2"),
         false, 1},
        {"huge polygon",
         roiFile("<ROI0><ROIType>Polygon</ROIType><Vertices>0,0,2000000000,0,0,2000000000,</Vertices>"
                 "<Channel>0</Channel><Color>0</Color></ROI0>"),
         false, 1},
        {"colour missing", roiFile("<ROI0><ROIType>Object</ROIType><Channel>0</Channel></ROI0>"), false, 1},
        {"bad point list", roiFile("<ROI0><ROIType>Object</ROIType><Pixels>1,x,</Pixels><Channel>0</Channel><Color>0</Color></ROI0>"), false, 1},
        {"bad number after a good ROI",
         roiFile(ok + "<ROI1><ROIType>Polygon</ROIType><Vertices>1,2,3,-,</Vertices><Channel>0</Channel><Color>0</Color></ROI1>", "2"),
         false, 1},
        {"text after the last vertex taken is not read",
         roiFile("<ROI0><ROIType>Polygon</ROIType><Vertices>" + seventy.left(seventy.indexOf("64,")) +
                 "x,y,z</Vertices><Channel>0</Channel><Color>0</Color></ROI0>"),
         true, 1},
        {"pixels split by a comment and a CDATA section",
         roiFile("<ROI0><Pixels>1,<!-- c -->2,3<![CDATA[,4,5]]>,6,7,</Pixels><ROIType>Object</ROIType>"
                 "<Channel>0</Channel><Color>0</Color></ROI0>"),
         true, 1},
        {"seventy vertices", roiFile("<ROI0><ROIType>Polygon</ROIType><Vertices>" + seventy +
                                     "</Vertices><Channel>0</Channel><Color>0</Color></ROI0>"), true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TROIList list;
        // The prior list is one ellipse on channel 3, selected, so a refusal can be seen to leave
        // it untouched.
        list.AddEllipticalROI(3, {0, 0, 5, 5}, 0);
        list.SetSelectedROIIndex(0);
        EXPECT_EQ(load(list, c.file), c.result);
        EXPECT_EQ(list.Count(), c.count);
        // The selection is reset whether the load succeeds or is refused.
        EXPECT_EQ(list.SelectedROIIndex(), -1);
        // A refused file leaves the list as it was.
        if (!c.result && list.Count() == 1) {
            EXPECT_EQ(list.GetROIs(0)->Channel(), 3);
            EXPECT_NE(dynamic_cast<TEllipticalROI *>(list.GetROIs(0)), nullptr);
        }
    }

    TROIList list;
    ASSERT_TRUE(load(list, roiFile("<ROI0><ROIType>Polygon</ROIType><Vertices>" + seventy +
                                   "</Vertices><Channel>0</Channel><Color>0</Color></ROI0>")));
    // 70 vertices are stored; the first 64 are kept.
    EXPECT_EQ(static_cast<TPolygonalROI *>(list.GetROIs(0))->Vertices().size(), 64u);
    ASSERT_TRUE(load(list, roiFile("<ROI0><Pixels>1,<!-- c -->2,3<![CDATA[,4,5]]>,6,7,</Pixels>"
                                   "<ROIType>Object</ROIType><Channel>0</Channel><Color>0</Color></ROI0>")));
    // The pieces join to "1,2,3,4,5,6,7,": three pairs, and the unpaired 7 is dropped.
    ASSERT_EQ(list.GetROIs(0)->PixelCount(), 3);
    EXPECT_EQ(list.GetROIs(0)->GetPixels(1), (TPoint{3, 4}));
    EXPECT_EQ(list.GetROIs(0)->GetPixels(2), (TPoint{5, 6}));
}

// Every cut of a valid file (the writer's own; one without white space, also
// in UTF-16 and with a comment after it): a cut is refused, or it keeps the
// whole document element and loads what the whole file loads.
TEST(ROIFile, EveryCutOfAFileIsRefusedOrWhole)
{
    ScratchDir dir;
    TROIList written;
    fillEveryClass(written);
    ASSERT_TRUE(written.SaveROIs(dir.file("rois.roi")));
    const QByteArray files[] = {
        orlix::test::readFile(dir.file("rois.roi")),
        roiFile(rectElement(0, "1", "0,0,3,3") +
                    "<ROI1><ROIType>Polygon</ROIType><Vertices>0,0,9,2,3,8,</Vertices>"
                    "<Channel>2</Channel><Color>7</Color></ROI1>",
                "2"),
    };
    // Declares UTF-16 and prepends FF FE before the text's UTF-16 code units.
    const auto utf16 = [](const QByteArray &utf8) {
        const QString text = QString::fromUtf8(utf8).replace(
            QLatin1String("<?xml version=\"1.0\"?>"),
            QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"));
        QByteArray bytes("\xFF\xFE", 2);
        bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        return bytes;
    };
    std::vector<QByteArray> all(std::begin(files), std::end(files));
    all.push_back(utf16(files[1]));
    // A comment and a processing instruction after the document element must still load.
    all.push_back(files[1] + "<!-- end --><?pi x?>\n");
    for (const QByteArray &file : all) {
        // Where the document element ends, in either encoding.
        const QString endTag = QStringLiteral("</ROIs>");
        // If the UTF-8 end tag is missing, lastIndexOf gives -1 and rootEnd is -1 + 7 = 6, below
        // 7, so the UTF-16 form is searched and 14 bytes are added.
        qsizetype rootEnd = file.lastIndexOf(endTag.toUtf8()) + endTag.size();
        if (rootEnd < endTag.size())
            rootEnd = file.lastIndexOf(QByteArray(reinterpret_cast<const char *>(endTag.utf16()),
                                                  endTag.size() * 2)) +
                      endTag.size() * 2;
        TROIList whole;
        ASSERT_TRUE(load(whole, file));
        for (qsizetype cut = 0; cut < file.size(); ++cut) {
            SCOPED_TRACE(cut);
            // From memory, and from a file as the viewer loads it.
            const QString path = dir.file("cut.roi");
            ASSERT_TRUE(orlix::test::writeFile(path, file.left(cut)));
            TROIList lists[2];
            // The same bytes loaded from memory and from a file must agree.
            const bool loaded[2] = {load(lists[0], file.left(cut)), lists[1].LoadROIs(path)};
            EXPECT_EQ(loaded[0], loaded[1]);
            if (!loaded[0] && !loaded[1])
                continue;
            // Any cut that loads must keep the whole end tag of the document element, and must
            // give the same ROIs as the full file.
            EXPECT_GE(cut, rootEnd) << file.mid(cut).left(40).toStdString();
            for (const TROIList &list : lists) {
                ASSERT_EQ(list.Count(), whole.Count());
                for (int i = 0; i < whole.Count(); ++i) {
                    EXPECT_EQ(typeid(*list.GetROIs(i)), typeid(*whole.GetROIs(i)));
                    EXPECT_EQ(pixelSet(*list.GetROIs(i)), pixelSet(*whole.GetROIs(i)));
                }
            }
        }
    }
}

// An object as large as a 4096 x 3500 frame: its text passes 2^27 characters.
// The file loads with its other ROIs and the object's first 4194304 pixels.
TEST(ROIFile, AnObjectBeyondThePixelLimitLoadsWithTheOtherROIs)
{
    ScratchDir dir;
    const QString path = dir.file("large.roi");
    {
        TROIList list;
        list.AddRectangularROI(0, {1, 2, 5, 6}, 0x0000FF);
        TPtsArray pixels;
        // 4096 * 3500 = 14336000 points, far more than the reader keeps.
        pixels.reserve(4096 * 3500);
        for (int y = 0; y < 3500; ++y)
            for (int x = 0; x < 4096; ++x)
                pixels.push_back({x, y});
        list.AddObjectROI(1, std::move(pixels), 0x00FF00);
        list.AddEllipticalROI(2, {0, 0, 9, 7}, 0xFF0000);
        list.ToggleBackground(2);
        ASSERT_TRUE(list.SaveROIs(path));
    }
    EXPECT_GT(QFileInfo(path).size(), qint64(1) << 27);

    TROIList back;
    // This ROI must be replaced by the file's three.
    back.AddRectangularROI(3, {0, 0, 1, 1}, 0);
    ASSERT_TRUE(back.LoadROIs(path));
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.GetROIs(0)->ROIRect(), (TRect{1, 2, 5, 6}));
    EXPECT_EQ(back.GetROIs(0)->Color(), 0x0000FFu);
    const TSimpleROI &object = *back.GetROIs(1);
    EXPECT_NE(dynamic_cast<const TObjectROI *>(&object), nullptr);
    EXPECT_EQ(object.Channel(), 1);
    ASSERT_EQ(object.PixelCount(), TROIList::MaxObjectPixels);
    EXPECT_EQ(object.GetPixels(0), (TPoint{0, 0}));
    // Points were written row by row, 4096 to a row, so the last one kept, index 4096 * 1024 - 1,
    // is (4095, 1023).
    EXPECT_EQ(object.GetPixels(TROIList::MaxObjectPixels - 1), (TPoint{4095, 1023}));
    EXPECT_EQ(back.GetROIs(2)->Channel(), 2);
    EXPECT_TRUE(back.GetROIs(2)->IsBackground());
}

#if defined(__SANITIZE_ADDRESS__)
// GCC signals the address sanitizer with __SANITIZE_ADDRESS__, and Clang through __has_feature.
#define ORLIX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORLIX_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef ORLIX_ADDRESS_SANITIZER
#define ORLIX_ADDRESS_SANITIZER 0
#endif

// How much a child's resident memory rose above what it held before while it
// ran work (KiB), or -1 when work failed or the peak cannot be read.
long peakMemoryRiseKiB(const std::function<bool()> &work)
{
    // The child sends its result back as one long through this pipe.
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    // The work runs in a forked child, so its high-water mark reflects only the work and not the
    // earlier tests.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Reads the number after the field name in /proc/self/status; atol skips the blanks. The
        // last matching line wins, and -1 means the field was not found.
        const auto statusKiB = [](const char *field) {
            long kib = -1;
            if (FILE *f = std::fopen("/proc/self/status", "r")) {
                char line[256];
                while (std::fgets(line, sizeof line, f))
                    if (std::strncmp(line, field, std::strlen(field)) == 0)
                        kib = std::atol(line + std::strlen(field));
                std::fclose(f);
            }
            return kib;
        };
        // Stays -1 if clear_refs cannot be written, the work fails or the status fields cannot be
        // read.
        long rise = -1;
        // Writing 5 sets the peak back to what is resident now.
        if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
            const bool reset = std::fputs("5", f) >= 0;
            if (std::fclose(f) == 0 && reset) {
                const long before = statusKiB("VmRSS:");
                // The rise is the peak after the work minus the memory resident before it, both in
                // KiB.
                if (work())
                    rise = statusKiB("VmHWM:") - before;
            }
        }
        (void)!::write(fds[1], &rise, sizeof rise);
        ::_exit(0);
    }
    ::close(fds[1]);
    long rise = -1;
    // The short-circuit skips the read when fork failed, and a short read also gives -1.
    if (pid < 0 || ::read(fds[0], &rise, sizeof rise) != sizeof rise)
        rise = -1;
    ::close(fds[0]);
    // Waiting reaps the child.
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    return rise;
}

// A million empty elements past "Count" (12 MB of file): the load keeps the
// one ROI in use and costs no memory for the rest, wherever "Count" stands.
TEST(ROIFile, ElementsPastTheCountCostNoMemory)
{
#if ORLIX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer keeps freed memory resident";
#endif
    ScratchDir dir;
    QByteArray unused;
    // About 12 bytes per empty element over a million elements.
    unused.reserve(12 << 20);
    for (int i = 1; i <= 1000000; ++i)
        unused += "<ROI" + QByteArray::number(i) + "/>";
    const QByteArray head =
        "<?xml version=\"1.0\"?><ROIs><Signature>QEL ROI file v.1.0</Signature>";
    const QByteArray used = rectElement(0, "1", "0,0,3,3");
    const struct
    {
        const char *name;
        QByteArray file;
    } cases[] = {
        {"count first", head + "<Count>1</Count>" + used + unused + "</ROIs>"},
        {"count last", head + used + unused + "<Count>1</Count></ROIs>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QStringLiteral("many.roi"));
        ASSERT_TRUE(orlix::test::writeFile(path, c.file));
        const long rise = peakMemoryRiseKiB([&path] {
            TROIList list;
            // Succeeds only if just the one rectangle, on channel 1, is loaded.
            return list.LoadROIs(path) && list.Count() == 1 && list.GetROIs(0)->Channel() == 1;
        });
        ASSERT_GE(rise, 0) << "the file did not load, or the peak could not be measured";
        EXPECT_LT(rise, 16 * 1024) << "KiB";
    }
}

// The writer writes no file that the reader would refuse.
TEST(ROIFile, AListTheReaderWouldRefuseIsNotSaved)
{
    ScratchDir dir;
    const QString path = dir.file("refused.roi");
    // The earlier content must survive a refused save.
    orlix::test::writeFile(path, "earlier");
    TROIList list;
    list.AddRectangularROI(0, {0, 0, 3, 3}, 0);
    list.AddRectangularROI(0, {0, 0, 100000, 100000}, 0); // a box no frame has
    // The writer refuses a list with the 100000 x 100000 box, which the reader would also refuse,
    // and leaves the file alone.
    EXPECT_FALSE(list.SaveROIs(path));
    EXPECT_EQ(orlix::test::readFile(path), "earlier");
    list.DeleteROI(1);
    EXPECT_TRUE(list.SaveROIs(path));
    TROIList back;
    EXPECT_TRUE(back.LoadROIs(path));
    EXPECT_EQ(back.Count(), 1);
}

TEST(ROIFile, BackgroundFlagIsReadLeniently)
{
    // -1, 1 and TRUE read as true; 0, yes and False as false; a missing flag as false.
    const std::pair<QByteArray, bool> cases[] = {
        {"<IsBackground>-1</IsBackground>", true}, {"<IsBackground>1</IsBackground>", true},
        {"<IsBackground>TRUE</IsBackground>", true}, {"<IsBackground>0</IsBackground>", false},
        {"<IsBackground>yes</IsBackground>", false}, {"<IsBackground>False</IsBackground>", false},
        {"", false},
    };
    for (const auto &[element, flag] : cases) {
        SCOPED_TRACE(element.toStdString());
        TROIList list;
        ASSERT_TRUE(load(list, roiFile(rectElement(0, "0", "0,0,3,3", element))));
        EXPECT_EQ(list.GetROIs(0)->IsBackground(), flag);
    }
    // An object ROI never loads as background.
    TROIList list;
    ASSERT_TRUE(load(list, roiFile("<ROI0><ROIType>Object</ROIType><Pixels>1,1,</Pixels><Channel>0</Channel>"
                                   "<Color>0</Color><IsBackground>-1</IsBackground></ROI0>")));
    // The object keeps no background flag even with -1 stored.
    EXPECT_FALSE(list.GetROIs(0)->IsBackground());
}
