// Frame arithmetic into workspaces, ROI detection and ROI copies.

#include "datafile/tjovfile.h"

#include "datafile/timagingframegroup.h"
#include "datafile/troilist.h"
#include "fakejovfileui.h"
#include "platform/com/safearray.h"
#include "testsupport.h"

#include <random>
#include <set>
#include <typeinfo>

using namespace orlix::test;

namespace {

using Frame = std::vector<std::int16_t>;

// Creates an empty w × h workspace and appends one frame group per given frame, with the samples
// in channel 0. Each workspace registers a window in ui, so viewerOf finds windows by their order
// of creation.
std::unique_ptr<TJovFile> workspace(RecordingUi &ui, int w, int h,
                                    const std::vector<Frame> &frames = {})
{
    auto ws = TJovFile::CreateWorkspace(w, h, "Workspace 1", ui);
    for (const Frame &f : frames) {
        auto group = TImagingFrameGroup::CreateForOp(ws.get());
        group->SetFrameWidth(w);
        group->SetFrameHeight(h);
        group->channels[0]->data = f;
        ws->AddFrameGroup(std::move(group));
    }
    return ws;
}

Frame frameOf(TJovFile &doc, int f)
{
    const TImagingFrameGroup *g = doc.GetFrames(f);
    // Empty when the frame or its channel 0 does not exist.
    return g && g->channels[0] ? g->channels[0]->data : Frame{};
}

RecordingWindow &viewerOf(RecordingUi &ui, int i)
{
    // i counts the windows created on ui, starting from 0.
    return *ui.windows[std::size_t(i)];
}

} // namespace

TEST(FrameOps, PixelArithmetic)
{
    RecordingUi ui;
    struct Case
    {
        const char *name;
        std::vector<Frame> sources; // 2 x 1 frames
        std::function<void(TJovFile &src, TJovFile &dest)> run;
        Frame expected;
    };
    const std::vector<Case> cases{
        {"differences from -5 to 100 are lifted to 0..105",
         {{10, 200}, {15, 100}},
         [](TJovFile &s, TJovFile &d) { s.SubtractFrame(0, 0, 1, d); },
         {0, 105}},
        {"16-bit samples subtract without wrapping",
         {{30000, 0}, {-10000, 0}},
         [](TJovFile &s, TJovFile &d) { s.SubtractFrame(0, 0, 1, d); },
         {2047, 0}},
        {"averages truncate toward zero",
         {{1, -1}, {2, -2}},
         [](TJovFile &s, TJovFile &d) { s.AverageFrames(0, 0, 1, d); },
         {1, -1}},
        {"maximum projection of negative frames is zero",
         {{-3, -4}, {-1, -2000}},
         [](TJovFile &s, TJovFile &d) { s.StackZ(0, 0, 1, d); },
         {0, 0}},
        {"maximum projection keeps the larger value, limited to 2047",
         {{5, 3000}, {7, 1}},
         [](TJovFile &s, TJovFile &d) { s.StackZ(0, 0, 1, d); },
         {7, 2047}},
        {"copies", {{5, -6}, {7, 8}}, [](TJovFile &s, TJovFile &d) { s.CopyFrames(0, 1, 1, d); },
         {7, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto src = workspace(ui, 2, 1, c.sources);
        auto dest = workspace(ui, 2, 1);
        c.run(*src, *dest);
        // Each operation adds exactly one frame to the empty destination.
        ASSERT_EQ(dest->FrameCount(), 1);
        EXPECT_EQ(frameOf(*dest, 0), c.expected);
    }
}

TEST(FrameOps, BinaryOpRoundsHalfToEvenAndClamps)
{
    RecordingUi ui;
    auto a = workspace(ui, 4, 1, {{3, 2000, 2047, 1}});
    auto b = workspace(ui, 4, 1, {{4, 2000, 2047, 4}});
    auto result = workspace(ui, 4, 1, {{9, 9, 9, 9}});
    // The third workspace created on ui, result.
    RecordingWindow &viewer = viewerOf(ui, 2);
    viewer.shownFrames.clear();
    const struct
    {
        double g1, g2;
        Frame expected;
    } rows[] = {
        {0.5, 0.5, {4, 2000, 2047, 2}}, // 3.5 -> 4, 2.5 -> 2
        {1, 1, {7, 2047, 2047, 5}},
        {-1, -1, {-7, -2048, -2048, -5}},
    };
    for (const auto &r : rows) {
        result->BinaryOp(*a, *b, 0, 0, 0, 0, r.g1, r.g2, 0);
        EXPECT_EQ(frameOf(*result, 0), r.expected) << r.g1;
    }
    // Each operation shows result frame 0 once.
    EXPECT_EQ(viewer.shownFrames, (std::vector<std::int32_t>{0, 0, 0}));

    // Sources of another size, or a result frame that does not exist, change nothing.
    auto wide = workspace(ui, 5, 1, {{1, 1, 1, 1, 1}});
    result->BinaryOp(*wide, *b, 0, 0, 0, 0, 1, 1, 0);
    result->BinaryOp(*a, *b, 0, 0, 0, 0, 1, 1, 3);
    result->BinaryOp(*a, *b, 0, 0, 0, 5, 1, 1, 0);
    // None of the three calls above changed frame 0, which still holds the last row's values.
    EXPECT_EQ(frameOf(*result, 0), rows[2].expected);
}

// Two frames of one data file: reading the second must not replace the first.
TEST(FrameOps, TwoFramesOfOneDataFile)
{
    ScratchDir dir;
    const QString path = dir.file("movie.qyf");
    // Frame f's sample i is 7 f + i, so frame 2 minus frame 0 is 14 in each of the 12 pixels.
    writeDataFile(path, movieOf(4, 3), 3); // sample i of frame f: f * 7 + i
    RecordingUi ui;
    auto file = TJovFile::CreateFromFile(path, ui);
    ASSERT_TRUE(file->OpenedOK());
    auto dest = workspace(ui, 4, 3);
    file->SubtractFrame(0, 2, 0, *dest);
    EXPECT_EQ(frameOf(*dest, 0), Frame(12, 14));

    // The new frame's index, 1, is returned.
    ASSERT_EQ(dest->CreateEmptyFrame(*file), 1);
    // 1 × frame 2 − 1 × frame 0, both read from the same file. Reading frame 0 must not overwrite
    // frame 2's samples already read.
    dest->BinaryOp(*file, *file, 0, 0, 2, 0, 1, -1, 1);
    EXPECT_EQ(frameOf(*dest, 1), Frame(12, 14));
}

TEST(FrameOps, StacksProjectEachFrameIntoARow)
{
    RecordingUi ui;
    // 3 x 2 frames.
    auto src = workspace(ui, 3, 2, {{1, 2, 3, 4, -5, 6}, {9, 0, 0, 0, 3000, -1}, {0, 0, 0, 0, 0, 0}});
    auto dest = workspace(ui, 1, 1);
    RecordingWindow &viewer = viewerOf(ui, 1);
    viewer.shownFrames.clear();
    // Each frame's column maxima become one row, limited to 0..2047. Frame 0 gives max(1, 4) = 4,
    // max(2, −5) = 2 and max(3, 6) = 6. Frame 1 gives 9, then 3000 → 2047, then max(0, −1) = 0.
    src->StackX(0, 0, 1, 0, 1, *dest);
    ASSERT_EQ(dest->FrameCount(), 1);
    // The 1 × 1 destination takes the width of a frame and one row per projected frame.
    EXPECT_EQ(dest->FrameWidth(), 3);
    EXPECT_EQ(dest->FrameHeight(), 2);
    EXPECT_EQ(frameOf(*dest, 0), (Frame{4, 2, 6, 9, 2047, 0}));
    // The source's active frame is left at the last frame processed.
    EXPECT_EQ(src->ActiveFrameIndex(), 1);
    // The destination's window, the second created, shows frame 0 once per projected frame.
    EXPECT_EQ(viewer.shownFrames, (std::vector<std::int32_t>{0, 0}));

    auto destY = workspace(ui, 1, 1);
    src->StackY(0, 0, 2, 1, 2, *destY);
    EXPECT_EQ(frameOf(*destY, 0), (Frame{3, 6, 0, 2047, 0, 0}));
    // Again the last frame of the range becomes active.
    EXPECT_EQ(src->ActiveFrameIndex(), 2);

    // A destination of another size takes nothing.
    src->StackZ(0, 0, 0, *destY);
    // The frame count is unchanged, so no frame was added.
    EXPECT_EQ(destY->FrameCount(), 1);
}

TEST(FrameOps, WorkspaceFramesAndChecks)
{
    RecordingUi ui;
    auto src = workspace(ui, 3, 2, {Frame(6, 1)});
    auto empty = TJovFile::CreateWorkspace(8, 8, "Workspace 2", ui);
    // A workspace without frames takes the source's 3 × 2 size and returns index 0 for its new
    // all-zero frame.
    EXPECT_EQ(empty->CreateEmptyFrame(*src), 0);
    EXPECT_EQ(empty->FrameWidth(), 3);
    EXPECT_EQ(frameOf(*empty, 0), Frame(6, 0));
    auto other = workspace(ui, 2, 2, {Frame(4, 0)});
    // A 2 × 2 workspace refuses a 3 × 2 frame with −1 and keeps its one frame.
    EXPECT_EQ(other->CreateEmptyFrame(*src), -1);
    EXPECT_EQ(other->FrameCount(), 1);

    // Each false row changes one argument from the accepted call. A missing destination is refused
    // too.
    EXPECT_TRUE(src->IsOperationOK(0, 0, 0, empty.get()));
    EXPECT_FALSE(src->IsOperationOK(1, 0, 0, empty.get())); // channel off
    EXPECT_FALSE(src->IsOperationOK(0, 0, 1, empty.get()));
    EXPECT_FALSE(src->IsOperationOK(0, 1, 0, empty.get()));
    EXPECT_FALSE(src->IsOperationOK(0, 0, 0, nullptr));

    EXPECT_TRUE(empty->SizeOfFrameCompatible(3, 2));
    // A workspace without frames accepts any size and shows no error.
    EXPECT_TRUE(TJovFile::CreateWorkspace(8, 8, "Workspace 3", ui)->SizeOfFrameCompatible(5, 5));
    EXPECT_TRUE(ui.errorBoxes.isEmpty());
    // Only a mismatch raises the error box.
    EXPECT_FALSE(empty->SizeOfFrameCompatible(2, 3));
    EXPECT_EQ(ui.errorBoxes, QStringList{QStringLiteral(
                                 "Operation not possible.\r\nDestination workspace has different "
                                 "frame size.")});

    // Zero level: the smallest pixel becomes 0, saturating instead of wrapping.
    auto level = workspace(ui, 3, 1, {{-10, 5, 32760}});
    level->SetActiveFrameIndex(0);
    level->AdjustZeroLevel();
    // The smallest pixel, −10, is subtracted from every pixel: 5 becomes 15, and 32760 + 10 stops
    // at 32767.
    EXPECT_EQ(frameOf(*level, 0), (Frame{0, 15, 32767}));

    // The average is appended as a new frame.
    src->AvgFrames(0, 0);
    EXPECT_EQ(src->FrameCount(), 2);
    src->Clear();
    EXPECT_EQ(src->FrameCount(), 0);
    // After Clear no frame is active, shown as −1.
    EXPECT_EQ(src->ActiveFrameIndex(), -1);
}

TEST(FrameOps, PutFrameArrayTakesOnlyWidthByHeightArrays)
{
    using orlix::com::SafeArray;
    RecordingUi ui;
    auto ws = workspace(ui, 3, 2);
    // Builds a SafeArray from {element count, lower bound} pairs and, for VT_I2, fills it with 0,
    // 1, 2, … before passing it in a VARIANT.
    const auto put = [&](VARTYPE vt, std::initializer_list<SAFEARRAYBOUND> bounds) {
        SafeArray a(vt, bounds);
        if (vt == VT_I2) {
            SafeArray::Access<std::int16_t> d(a);
            for (std::size_t i = 0; i < a.size(); ++i)
                d[i] = std::int16_t(i);
        }
        VARIANT v{};
        v.vt = VT_ARRAY | vt;
        v.parray = a.get();
        ws->PutFrameArray(v);
    };
    put(VT_I2, {{2, 0}, {2, 0}, {1, 0}}); // first dimension is not the width
    // A two-dimensional array and a VT_I4 array are refused as well.
    put(VT_I2, {{3, 0}, {2, 0}});
    put(VT_I4, {{3, 0}, {2, 0}, {1, 0}});
    EXPECT_EQ(ws->FrameCount(), 0);
    // Width 3, height 2 and two frames. The values continue across frames, so frame 1 holds 6..11.
    put(VT_I2, {{3, 0}, {2, 0}, {2, 0}});
    ASSERT_EQ(ws->FrameCount(), 2);
    EXPECT_EQ(frameOf(*ws, 1), (Frame{6, 7, 8, 9, 10, 11}));
}

// ---- ROI detection ----

namespace {

std::vector<std::vector<TPoint>> objectsOf(const TROIList &list)
{
    // The pixels of each ROI, in list order and in each ROI's own pixel order.
    std::vector<std::vector<TPoint>> objects;
    for (int i = 0; i < list.Count(); ++i) {
        const TSimpleROI *r = list.GetROIs(i);
        std::vector<TPoint> pixels;
        for (int j = 0; j < r->PixelCount(); ++j)
            pixels.push_back(r->GetPixels(j));
        objects.push_back(pixels);
    }
    return objects;
}

// A 10 x 10 frame of 0 with the listed pixels at value.
Frame frameWith(std::initializer_list<TPoint> pixels, std::int16_t value = 1000)
{
    Frame f(100, 0);
    for (const TPoint p : pixels)
        f[std::size_t(p.y * 10 + p.x)] = value;
    return f;
}

} // namespace

TEST(DetectROIs, ObjectsPixelOrderAndPruning)
{
    using Objects = std::vector<std::vector<TPoint>>;
    struct Case
    {
        const char *name;
        std::vector<Frame> frames;
        int threshold, minArea, templateFrom, templateTo;
        Objects expected;
    };
    const std::vector<Case> cases{
        {"a 2 x 2 blob in depth-first order",
         {frameWith({{5, 5}, {6, 5}, {5, 6}, {6, 6}})},
         1000, 1, 0, 0,
         {{{5, 5}, {6, 5}, {5, 6}, {6, 6}}}},
        {"blobs touching at a corner are one object",
         {frameWith({{1, 1}, {2, 2}, {3, 3}})},
         1000, 1, 0, 0,
         {{{1, 1}, {2, 2}, {3, 3}}}},
        {"objects in the order of their seeds, row by row",
         {frameWith({{8, 0}, {0, 2}, {1, 3}, {0, 4}})},
         1000, 1, 0, 0,
         {{{8, 0}}, {{0, 2}, {1, 3}, {0, 4}}}},
        {"below the minimal area objects go",
         {frameWith({{8, 0}, {0, 2}, {1, 3}, {0, 4}})},
         1000, 2, 0, 0,
         {{{0, 2}, {1, 3}, {0, 4}}}},
        {"below the threshold nothing",
         {frameWith({{8, 0}}, 999)},
         1000, 1, 0, 0,
         {}},
        {"the template is the truncated mean of its frames",
         {frameWith({{1, 1}, {2, 1}}, 1001), frameWith({{1, 1}}, 1000)},
         1000, 1, 0, 1,
         {{{1, 1}}}},
        {"a threshold at the visited marker detects nothing",
         {frameWith({})},
         -32768, 1, 0, 0,
         {}},
    };
    RecordingUi ui;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto ws = workspace(ui, 10, 10, c.frames);
        TROIList list;
        // The threshold is inclusive: a pixel equal to it is taken, as the first case shows.
        ws->DetectROIs(list, 0, 7, 3, c.threshold, c.minArea, c.templateFrom, c.templateTo,
                       0x00FF00);
        EXPECT_EQ(objectsOf(list), c.expected);
        for (int i = 0; i < list.Count(); ++i) {
            EXPECT_TRUE(dynamic_cast<const TObjectROI *>(list.GetROIs(i)));
            // New objects are numbered from 1 in list order.
            EXPECT_EQ(list.GetROIs(i)->ROIIndex(), i + 1);
            EXPECT_EQ(list.GetROIs(i)->Color(), TColor(0x00FF00));
        }
    }
}

TEST(DetectROIs, PruningReachesOlderObjectsOnly)
{
    RecordingUi ui;
    auto ws = workspace(ui, 10, 10, {frameWith({{1, 1}, {2, 1}})});
    TROIList list;
    // Two older object ROIs, of 1 and 3 pixels, around a rectangle.
    list.AddObjectROI(0, TPtsArray{{7, 7}}, 0xFF);
    list.AddRectangularROI(0, {0, 0, 0, 0}, 0xFF);
    list.AddObjectROI(0, TPtsArray{{7, 7}, {8, 8}, {9, 9}}, 0xFF);
    // Adds the 2-pixel object, so there are four ROIs.
    ws->DetectROIs(list, 0, 0, 0, 1000, 1, 0, 0, 0);
    ASSERT_EQ(list.Count(), 4);
    // A minimal area of 101 removes every object ROI, old and new. The rectangle stays and is
    // renumbered to 1.
    ws->DetectROIs(list, 0, 0, 0, 1000, 101, 0, 0, 0);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(dynamic_cast<const TRectangularROI *>(list.GetROIs(0)));
    EXPECT_EQ(list.GetROIs(0)->ROIIndex(), 1);
}

// One object covering a whole 512 x 512 frame: the fill must not recurse.
TEST(DetectROIs, FrameSizedObject)
{
    RecordingUi ui;
    auto ws = workspace(ui, 512, 512, {Frame(512 * 512, 2047)});
    TROIList list;
    ws->DetectROIs(list, 0, 0, 0, 1, 1, 0, 0, 0);
    ASSERT_EQ(list.Count(), 1);
    const TSimpleROI &o = *list.GetROIs(0);
    ASSERT_EQ(o.PixelCount(), 512 * 512);
    EXPECT_EQ(o.GetPixels(0), (TPoint{0, 0}));
    std::set<std::pair<int, int>> seen;
    for (int j = 0; j < o.PixelCount(); ++j)
        seen.insert({o.GetPixels(j).x, o.GetPixels(j).y});
    // Each of the 512 × 512 pixels appears exactly once.
    EXPECT_EQ(seen.size(), 512u * 512u);
}

namespace {

// The fill as first written: one stack entry per pixel holding its coordinates
// and the neighbour it tries next, every neighbour checked against the
// frame's bounds. Kept as the reference for the pixel order and object order.
std::vector<std::vector<TPoint>> referenceObjects(std::vector<std::int16_t> tmpl, int w, int h,
                                                  int threshold)
{
    // Neighbour order: the row above from left to right, then left, then right, then the row below
    // from left to right. This order fixes the pixel order.
    static constexpr int dx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    static constexpr int dy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    struct Entry
    {
        int x, y, next;
    };
    std::vector<std::vector<TPoint>> objects;
    const auto take = [&](int x, int y, std::vector<Entry> &stack) {
        if (x < 0 || y < 0 || x >= w || y >= h || tmpl[std::size_t(y * w + x)] < threshold)
            return;
        // The marker takes a pixel out of reach of later thresholds, so no pixel is taken twice.
        tmpl[std::size_t(y * w + x)] = -32768;
        objects.back().push_back({x, y});
        stack.push_back({x, y, 0});
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (tmpl[std::size_t(y * w + x)] < threshold)
                continue;
            // A new object starts only at a pixel that is still unvisited in the row-major scan,
            // which fixes the order of the objects.
            objects.emplace_back();
            std::vector<Entry> stack;
            take(x, y, stack);
            while (!stack.empty()) {
                Entry &top = stack.back();
                if (top.next == 8) {
                    stack.pop_back();
                    continue;
                }
                // next is advanced before take because take may push onto the stack, which can
                // reallocate it and leave top dangling.
                const int k = top.next++;
                take(top.x + dx[k], top.y + dy[k], stack);
            }
        }
    return objects;
}

} // namespace

// Random frames of every shape the fill meets: sparse and dense noise
// (diagonal touches, single pixels, holes), frame-sized objects, rings,
// objects on every edge, one-row and one-column frames; the detection must
// give the reference's objects, each pixel in the reference's order.
TEST(DetectROIs, SameObjectsAndPixelOrderAsTheReferenceFill)
{
    struct Case
    {
        int w, h;
        double density; // share of pixels at or above the threshold
        int frames;     // template frames averaged
    };
    const std::vector<Case> cases{
        {1, 1, 1.0, 1},    {1, 1, 0.0, 1},    {1, 17, 0.6, 1},   {23, 1, 0.6, 1},
        {7, 5, 1.0, 1},    {16, 16, 0.2, 1},  {16, 16, 0.45, 1}, {37, 23, 0.55, 1},
        {37, 23, 0.7, 2},  {64, 64, 0.6, 1},  {64, 64, 0.85, 3}, {64, 64, 0.95, 1},
        {130, 67, 0.5, 1}, {67, 130, 0.65, 1}, {200, 200, 0.9, 1},
    };
    RecordingUi ui;
    // A fixed seed makes every run test the same frames.
    std::mt19937 rng(125);
    for (const Case &c : cases)
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " density " << c.density
                                            << " round " << round);
            std::bernoulli_distribution above(c.density);
            // near keeps pixels within 40 of the threshold, at 100..139 or 60..99.
            std::uniform_int_distribution<int> near(0, 39), value(-32768, 32767);
            const std::size_t n = std::size_t(c.w) * std::size_t(c.h);
            std::vector<Frame> frames(std::size_t(c.frames), Frame(n));
            std::vector<std::int64_t> sums(n, 0);
            for (std::size_t i = 0; i < n; ++i) {
                // Pixels near the threshold of 100 on either side, so the
                // averaged template decides by its truncated mean.
                const bool in = above(rng);
                for (Frame &f : frames) {
                    f[i] = std::int16_t(in ? 100 + near(rng) : 99 - near(rng));
                    if (round == 3)
                        f[i] = std::int16_t(value(rng)); // the full range, negative values too
                    sums[i] += f[i];
                }
            }
            Frame tmpl(n);
            for (std::size_t i = 0; i < n; ++i)
                tmpl[i] = std::int16_t(sums[i] / c.frames);
            // The ring replaces both the frames and the template: 500 on the border and 0 inside.
            if (round == 1) // a ring: a hole in the middle, touching every edge
                for (int y = 0; y < c.h; ++y)
                    for (int x = 0; x < c.w; ++x) {
                        const bool edge = x == 0 || y == 0 || x == c.w - 1 || y == c.h - 1;
                        for (Frame &f : frames)
                            f[std::size_t(y * c.w + x)] = edge ? 500 : 0;
                        tmpl[std::size_t(y * c.w + x)] = edge ? 500 : 0;
                    }
            auto ws = workspace(ui, c.w, c.h, frames);
            TROIList list;
            // The template runs over all c.frames frames.
            ws->DetectROIs(list, 0, 0, 0, 100, 1, 0, c.frames - 1, 0);
            const auto expected = referenceObjects(tmpl, c.w, c.h, 100);
            const auto got = objectsOf(list);
            ASSERT_EQ(got.size(), expected.size());
            // Compares the objects and the order of every object's pixels.
            EXPECT_TRUE(got == expected);
        }
}

// ---- copies of ROIs onto the other channels ----

TEST(CloneROIs, EveryKindOntoEveryOtherEnabledChannel)
{
    RecordingUi ui;
    auto ws = workspace(ui, 32, 32, {Frame(32 * 32, 0)});
    // Channel 1 is disabled and never receives copies.
    ws->Properties().fScanningChsEnabled = {true, false, true, true};
    TROIList list;
    list.AddRectangularROI(3, {1, 1, 4, 3}, 0x01);
    list.AddRectangularROI(0, {1, 2, 5, 6}, 0x11);
    list.AddEllipticalROI(0, {2, 2, 12, 8}, 0x22);
    list.AddPolygonalROI(2, {{0, 0}, {9, 2}, {3, 8}}, 0x33);
    list.AddFreeHandROI(0, {{1, 1}, {6, 1}, {6, 5}, {3, 2}, {1, 5}}, 0x44);
    list.AddObjectROI(3, TPtsArray{{4, 4}, {5, 4}}, 0x55);
    list.ToggleBackground(1);

    // With 7 the list is unchanged; with 1 copies are appended after the six originals.
    ws->CloneROIs(list, 7);
    EXPECT_EQ(list.Count(), 6);
    ws->CloneROIs(list, 1);
    ASSERT_EQ(list.Count(), 6 + 5 * 2);
    // Items 1 to 5 each get two copies, one per other enabled channel. For example the polygon on
    // channel 2 goes to 0 and 3, and the object on channel 3 goes to 0 and 2. Item 0 gets none.
    const std::vector<int> channels{2, 3, 2, 3, 0, 3, 2, 3, 0, 2};
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        const TSimpleROI &orig = *list.GetROIs(1 + k / 2), &clone = *list.GetROIs(6 + k);
        EXPECT_EQ(typeid(orig), typeid(clone));
        EXPECT_EQ(clone.Channel(), channels[std::size_t(k)]);
        EXPECT_EQ(clone.Color(), orig.Color());
        // Copies are numbered on from 7, after the six originals.
        EXPECT_EQ(clone.ROIIndex(), 7 + k);
        // A copy is never a background ROI.
        EXPECT_FALSE(clone.IsBackground());
        EXPECT_EQ(clone.ROIRect(), orig.ROIRect());
        ASSERT_EQ(clone.PixelCount(), orig.PixelCount());
        for (int j = 0; j < orig.PixelCount(); ++j)
            ASSERT_EQ(clone.GetPixels(j), orig.GetPixels(j));
    }

    // The clones save and load like the originals.
    ScratchDir dir;
    ASSERT_TRUE(list.SaveROIs(dir.file("rois.roi")));
    TROIList back;
    ASSERT_TRUE(back.LoadROIs(dir.file("rois.roi")));
    ASSERT_EQ(back.Count(), list.Count());
    // Only the copies, from item 6 on, are compared after loading.
    for (int i = 6; i < back.Count(); ++i) {
        EXPECT_EQ(typeid(*back.GetROIs(i)), typeid(*list.GetROIs(i))) << i;
        EXPECT_EQ(back.GetROIs(i)->PixelCount(), list.GetROIs(i)->PixelCount()) << i;
    }
}
