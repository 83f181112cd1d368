// The viewer's mouse tools used through real mouse events on the picture
// area, at zooms 1 and 2: readout, drawing tools, the "Plot ROI" dialog and
// the creation flow, the overlay, ruler, profile and statistics hooks.

#include "tests/viewer/mousetest.h"

#include "common/colorconv.h"
#include "common/floatformat.h"
#include "common/widgets/promptservice.h"
#include "datafile/troilist.h"

#include <QLabel>
#include <QRadioButton>
#include <QToolButton>

#include <cmath>

using namespace orlix::test;

namespace {

ViewerFile fileOf(int width = 40, int height = 30, int frames = 3)
{
    ViewerFile spec;
    spec.width = width;
    spec.height = height;
    spec.frames = frames;
    return spec;
}

// Mean of the fixture's samples of channel c, frame f over a rectangle (edges included).
double mean(const ViewerFile &spec, int c, int f, TRect r)
{
    double sum = 0;
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x)
            sum += spec.sample(c, f, x, y);
    return sum / ((r.right - r.left + 1) * (r.bottom - r.top + 1));
}

QStringList messages(const ScriptedPrompts &prompts)
{
    QStringList out;
    for (const PromptRecord &r : prompts.records())
        out << r.text;
    return out;
}

class MouseZoomTest : public MouseTest, public testing::WithParamInterface<int>
{
};

TEST_P(MouseZoomTest, ReadoutAndRelativeOrigin)
{
    ViewerFile spec = fileOf();
    spec.adjust = [](TQYFProperties &p) {
        p.fMicronsPerPixel = 1;
        p.fMagnification = 2;
    };
    // Zoom comes from the suite's parameter (1 or 2); the widget-to-pixel mapping in at() must
    // give the same pixel readouts at either zoom.
    TViewer *v = shown(spec, GetParam());
    ASSERT_NE(v, nullptr);
    QWidget *area = v->PictureArea();
    auto *ch = named<QLabel>(v, "Label3");
    auto *pos = named<QLabel>(v, "StatusLabel3");
    auto *value = named<QLabel>(v, "StatusLabel4");
    struct Case
    {
        int c, x, y;
    };
    // The cases cover both panels and each frame's corner pixels (0..39, 0..29); the value label
    // is checked against frame 0's sample.
    for (const Case k : {Case{0, 1, 0}, Case{0, 39, 29}, Case{1, 17, 3}, Case{1, 38, 28}}) {
        QTest::mouseMove(area, at(v, k.c, k.x, k.y));
        EXPECT_EQ(v->CurrentChannel(), k.c);
        EXPECT_EQ(ch->text(), QStringLiteral("Ch%1").arg(k.c + 1));
        EXPECT_EQ(pos->text(), QStringLiteral("X: %1, Y: %2").arg(k.x).arg(k.y));
        EXPECT_EQ(value->text(), QStringLiteral("Pixel: %1").arg(spec.sample(k.c, 0, k.x, k.y)));
    }
    // The panel's last window column and row name the frame's last pixel.
    QTest::mouseMove(area, QPoint(v->chRect[0].right, v->chRect[0].bottom));
    EXPECT_EQ(pos->text(), "X: 39, Y: 29");
    // Between the panels: no channel, the texts stay.
    QTest::mouseMove(area, QPoint(v->chRect[0].right + 1, 5));
    EXPECT_EQ(v->CurrentChannel(), -1);
    EXPECT_EQ(pos->text(), "X: 39, Y: 29");

    // "Set Relative XY" at pixel (10, 20); pixel (15, 25) then reads 5, 5.
    auto *popup = v->findChild<QMenu *>(QStringLiteral("PopupMenu1"));
    // The right click both opens PopupMenu1 and fixes the pixel that "Set Relative XY" then takes
    // as origin.
    click(v, at(v, 0, 10, 20), Qt::RightButton);
    EXPECT_TRUE(popup->isVisible());
    command(v, "Set Relative XY")->trigger();
    popup->close();
    QTest::mouseMove(area, at(v, 0, 15, 25));
    EXPECT_EQ(pos->text(), "X: 5, Y: 5");
    // The micron readout uses fMicronsPerPixel / fMagnification = 1 / 2 = 0.5 µm per pixel. Pixel
    // (25, 25) relative to (10, 20) is 15, 5 pixels, which gives 7.5 µm, 2.5 µm.
    named<QRadioButton>(v, "TeRadioButton4")->setChecked(true);
    QTest::mouseMove(area, at(v, 0, 25, 25));
    EXPECT_EQ(pos->text(), QString::fromUtf8("7.5 µm, 2.5 µm"));
    // After the reset the origin is pixel 0, so pixel (15, 25) reads 15 × 0.5 = 7.5 µm and 25 ×
    // 0.5 = 12.5 µm.
    command(v, "Reset Relative XY")->trigger();
    QTest::mouseMove(area, at(v, 0, 15, 25));
    EXPECT_EQ(pos->text(), QString::fromUtf8("7.5 µm, 12.5 µm"));
}

TEST_P(MouseZoomTest, RectangleAndEllipseDrags)
{
    const ViewerFile spec = fileOf();
    TViewer *v = shown(spec, GetParam());
    ASSERT_NE(v, nullptr);
    auto *rect = named<QToolButton>(v, "btnRect");
    auto *ellipse = named<QToolButton>(v, "btnEllipse");
    ASSERT_TRUE(rect->isEnabled());
    QTest::mouseClick(rect, Qt::LeftButton);
    EXPECT_TRUE(rect->isChecked());
    EXPECT_TRUE(command(v, "&Create &Rectangular ROI")->isChecked());

    // Bottom right to top left on channel 1, passing outside the panel.
    ScriptedPrompts prompts;
    // Prompt answers are used in order: OK closes the average box, and No declines copying to
    // other channels. script.ok(2, 2) makes the Plot ROI dialog return From = To = 2, which asks
    // for the average of frame 2, sample frame index 1.
    prompts.answer(mrOk);
    prompts.answer(mrNo);
    script.ok(2, 2);
    // The drag starts at the bottom right and passes outside the panel before releasing at the top
    // left. The stored rectangle is still normalised to left 5, top 3, right 20, bottom 15.
    drag(v, at(v, 1, 20, 15), {QPoint(v->chRect[1].right + 30, 2), at(v, 1, 9, 9)}, at(v, 1, 5, 3));
    ASSERT_EQ(v->ROIList.Count(), 1);
    const TSimpleROI *roi = v->ROIList.GetROIs(0);
    EXPECT_NE(dynamic_cast<const TRectangularROI *>(roi), nullptr);
    EXPECT_EQ(roi->Channel(), 1);
    EXPECT_EQ(roi->ROIRect(), (TRect{5, 3, 20, 15}));
    EXPECT_EQ(roi->Color(), 0x00FFFFu); // the channel's cursor colour
    // The mean covers the 16 × 13 = 208 pixels of the rectangle, edges included, on channel 1,
    // frame index 1.
    EXPECT_EQ(messages(prompts),
              (QStringList{"Average ROI value = " + formatGeneral(mean(spec, 1, 1, {5, 3, 20, 15})),
                           "Do you want to create the same ROI in the other channels?"}));
    ASSERT_EQ(script.shown.size(), 1u);
    // With one ROI the dialog lists a single entry, "1", and its list is disabled. Its "To" frame
    // starts at the file's frame count, 3.
    EXPECT_EQ(script.shown[0].entries, QStringList{"1"});
    EXPECT_FALSE(script.shown[0].listEnabled);
    EXPECT_EQ(script.shown[0].toFrame, 3);
    // The tool ended itself.
    EXPECT_FALSE(rect->isChecked());
    EXPECT_EQ(v->MouseAction(), maNormal);

    // An ellipse dragged past the panel's bottom right corner stops at the frame's edge.
    QTest::mouseClick(ellipse, Qt::LeftButton);
    // createOnly answers the dialog so the ROI is made without an average. The only new prompt is
    // the other-channels question, which makes three messages in all.
    script.createOnly();
    prompts.answer(mrNo);
    // The release point lies 9 widget pixels beyond the panel's bottom right corner. The ellipse
    // is clipped to pixel 39, 29 instead.
    drag(v, at(v, 0, 30, 10), {}, QPoint(v->chRect[0].right + 9, v->chRect[0].bottom + 9));
    ASSERT_EQ(v->ROIList.Count(), 2);
    roi = v->ROIList.GetROIs(1);
    EXPECT_NE(dynamic_cast<const TEllipticalROI *>(roi), nullptr);
    EXPECT_EQ(roi->Channel(), 0);
    // The second ROI's dialog lists both entries and preselects index 1, the ROI just drawn.
    EXPECT_EQ(script.shown[1].entries, (QStringList{"1", "2"}));
    EXPECT_EQ(script.shown[1].selected, 1);
    EXPECT_EQ(messages(prompts).size(), 3) << "created only: no average";
    EXPECT_FALSE(ellipse->isChecked());
    // The ellipse inscribed in pixels 30..39 x 10..29 loses the last column and row.
    EXPECT_TRUE(roi->PtInROI({34, 19}));
    EXPECT_FALSE(roi->PtInROI({39, 19}));
}

TEST_P(MouseZoomTest, RubberBandIsAnXorOverlayUntilTheDragEnds)
{
    const ViewerFile spec = fileOf();
    TViewer *v = shown(spec, GetParam());
    ASSERT_NE(v, nullptr);
    QWidget *area = v->PictureArea();
    QTest::mouseClick(named<QToolButton>(v, "btnRect"), Qt::LeftButton);
    const QPoint a = at(v, 0, 2, 2), b = at(v, 0, 30, 20);
    QTest::mousePress(area, Qt::LeftButton, {}, a);
    QTest::mouseMove(area, b);
    // The grab is taken while the button is still down, so the band drawn during the move is in
    // the picture.
    const QImage before = area->grab().toImage();
    // The band's top edge, half way: the picture XOR the cursor colour (yellow).
    const QPoint edge((a.x() + b.x()) / 2, a.y());
    // The widget point maps back to a frame pixel by subtracting the panel's origin and dividing
    // by the zoom. That gives the bitmap colour the band is XORed onto.
    const QRgb under = toQRgb(pixel(v->frameBitmap, (edge.x() - v->chRect[0].left) / GetParam(),
                                    (edge.y() - v->chRect[0].top) / GetParam()));
    EXPECT_EQ(before.pixel(edge) & 0xFFFFFF, (under ^ 0xFFFF00u) & 0xFFFFFF);
    // Three widget pixels below the top edge lie inside the band, and there the picture is
    // untouched.
    EXPECT_EQ(before.pixel(edge.x(), edge.y() + 3) & 0xFFFFFF, under & 0xFFFFFF) << "inside";

    // "To Frame" past the last frame: refused, no ROI, the band is gone.
    ScriptedPrompts prompts;
    // "To" = 4 on a 3-frame file is out of range, so the release yields the error box and no ROI.
    script.ok(1, 4);
    QTest::mouseRelease(area, Qt::LeftButton, {}, b);
    EXPECT_EQ(v->ROIList.Count(), 0);
    EXPECT_EQ(messages(prompts), QStringList{"Invalid parameters"});
    // After the release the edge pixel shows the plain picture again, because the XOR band has
    // been erased.
    EXPECT_EQ(area->grab().toImage().pixel(edge) & 0xFFFFFF, under & 0xFFFFFF);
}

INSTANTIATE_TEST_SUITE_P(Zoom, MouseZoomTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int> &i) {
                             return "x" + std::to_string(i.param);
                         });

TEST_F(MouseTest, PolygonVerticesAndClosing)
{
    const ViewerFile spec = fileOf(80, 80, 2);
    TViewer *v = shown(spec, 1);
    ASSERT_NE(v, nullptr);
    auto *polygon = named<QToolButton>(v, "btnPolygon");
    ScriptedPrompts prompts;
    QTest::mouseClick(polygon, Qt::LeftButton);
    EXPECT_EQ(messages(prompts),
              QStringList{"Click on the right mouse button to close the polygon."});
    EXPECT_EQ(v->MouseAction(), maPolygonalROI);
    // Two vertices closed by the right button: nothing, the tool is off.
    click(v, at(v, 0, 5, 5));
    click(v, at(v, 0, 20, 5));
    click(v, at(v, 0, 20, 20), Qt::RightButton);
    EXPECT_EQ(v->ROIList.Count(), 0);
    EXPECT_TRUE(script.shown.empty());
    EXPECT_FALSE(polygon->isChecked());
    EXPECT_EQ(v->MouseAction(), maNormal);

    // 64 vertices on a circle; a click on the other panel adds none; the 65th is refused.
    QTest::mouseClick(polygon, Qt::LeftButton);
    TPtsArray want;
    // There are 65 points on a radius-35 circle about (40, 40); truncation keeps them inside 5..75
    // of the 80 × 80 frame. Only the first 64 are expected as vertices.
    for (int i = 0; i < 65; ++i) {
        const double t = 2 * M_PI * i / 65;
        const TPoint p{int(40 + 35 * std::cos(t)), int(40 + 35 * std::sin(t))};
        click(v, at(v, 0, p.x, p.y));
        // A click on channel 1 after the first vertex must not add a vertex to the channel 0
        // polygon.
        if (i == 0)
            click(v, at(v, 1, 40, 40));
        if (i < 64)
            want.push_back(p);
    }
    EXPECT_EQ(messages(prompts).back(), "Polygons cannot have more than 64 vertice.");
    script.createOnly();
    prompts.answer(mrNo);
    // The closing right click at (1, 1) adds no vertex of its own, since Vertices() is compared
    // with exactly the 64 clicked points.
    click(v, at(v, 0, 1, 1), Qt::RightButton);
    ASSERT_EQ(v->ROIList.Count(), 1);
    const auto *roi = dynamic_cast<const TPolygonalROI *>(v->ROIList.GetROIs(0));
    ASSERT_NE(roi, nullptr);
    EXPECT_EQ(roi->Channel(), 0);
    EXPECT_EQ(roi->Vertices(), want);
    EXPECT_FALSE(polygon->isChecked());
}

TEST_F(MouseTest, FreeHandKeepsItsFirst1024Points)
{
    const ViewerFile spec = fileOf(64, 64, 2);
    TViewer *v = shown(spec, 2);
    ASSERT_NE(v, nullptr);
    QWidget *area = v->PictureArea();
    QTest::mouseClick(named<QToolButton>(v, "btnFreehand"), Qt::LeftButton);
    QTest::mousePress(area, Qt::LeftButton, {}, at(v, 0, 0, 0));
    // The moves visit x = i % 64, y = (i / 64) × 3 % 64. The press point plus the first 1023 moves
    // fill the 1024 kept points, and the later 76 moves are dropped.
    for (int i = 1; i < 1100; ++i)
        QTest::mouseMove(area, at(v, 0, i % 64, (i / 64) * 3 % 64));
    // The line is drawn in copy mode, in the cursor colour.
    const QImage shot = area->grab().toImage();
    // Pixel (10, 0) was visited at i = 10. It shows pure yellow rather than a XOR result.
    EXPECT_EQ(shot.pixel(at(v, 0, 10, 0)) & 0xFFFFFF, 0xFFFF00u);
    script.createOnly();
    ScriptedPrompts prompts;
    prompts.answer(mrNo);
    QTest::mouseRelease(area, Qt::LeftButton, {}, at(v, 0, 5, 5));
    ASSERT_EQ(v->ROIList.Count(), 1);
    const auto *roi = dynamic_cast<const TFreeHandROI *>(v->ROIList.GetROIs(0));
    ASSERT_NE(roi, nullptr);
    ASSERT_EQ(roi->Border().size(), 1024u);
    // The last kept point comes from move 1023: x = 1023 % 64 = 63, y = 15 × 3 % 64 = 45.
    EXPECT_EQ(roi->Border()[1023], (TPoint{1023 % 64, (1023 / 64) * 3 % 64}));
    EXPECT_FALSE(named<QToolButton>(v, "btnFreehand")->isChecked());
}

TEST_F(MouseTest, OtherChannelsQuestion)
{
    ViewerFile spec = fileOf(20, 20, 2);
    // Channels 0 to 2 are enabled and channel 3 is not, so a Yes offers copies only on channels 0
    // and 2.
    spec.enabled = {true, true, true, false};
    TViewer *v = shown(spec, 1);
    ASSERT_NE(v, nullptr);
    // Yes: the dialog once more for each other enabled channel; a cancel skips only its channel.
    ScriptedPrompts prompts;
    // The prompts answer, in order: the drawn ROI's average box, the copy question with Yes, and
    // channel 2's average box. Channel 0 was cancelled, so it shows no box.
    prompts.answer(mrOk);
    prompts.answer(mrYes);
    prompts.answer(mrOk);
    // The dialog answers are consumed in the same order: the drawn ROI on channel 1, then each
    // enabled other channel in ascending order.
    script.ok(1, 1);
    script.cancel(); // channel 0
    script.ok(2, 2); // channel 2
    QTest::mouseClick(named<QToolButton>(v, "btnRect"), Qt::LeftButton);
    drag(v, at(v, 1, 2, 2), {}, at(v, 1, 6, 4));
    EXPECT_EQ(script.shown.size(), 3u);
    ASSERT_EQ(v->ROIList.Count(), 2);
    EXPECT_EQ(v->ROIList.GetROIs(0)->Channel(), 1);
    EXPECT_EQ(v->ROIList.GetROIs(1)->Channel(), 2);
    EXPECT_EQ(v->ROIList.GetROIs(1)->ROIRect(), (TRect{2, 2, 6, 4}));
    EXPECT_EQ(messages(prompts).back(),
              "Average ROI value = " + formatGeneral(mean(spec, 2, 1, {2, 2, 6, 4})));

    // One displayed channel: not asked, though three are enabled.
    for (const char *box : {"TeCheckBox3", "TeCheckBox5"})
        named<QCheckBox>(v, box)->click();
    ASSERT_EQ(v->ChannelDisplayedCount(), 1);
    const std::size_t asked = prompts.records().size();
    script.createOnly();
    QTest::mouseClick(named<QToolButton>(v, "btnEllipse"), Qt::LeftButton);
    drag(v, at(v, 1, 2, 2), {}, at(v, 1, 12, 12));
    EXPECT_EQ(v->ROIList.Count(), 3);
    // No prompt at all is recorded: createOnly suppresses the average, and the copy question is
    // not asked.
    EXPECT_EQ(prompts.records().size(), asked);
}

TEST_F(MouseTest, FloatingPointAverageUsesTheROIsChannel)
{
    const ViewerFile spec = fileOf(20, 20, 2);
    TViewer *v = shown(spec, 1);
    ASSERT_NE(v, nullptr);
    TJovFile *doc = v->mpFile;
    // Channels 0 and 1 get different floating-point ranges. ScaleFP then maps the same raw mean to
    // different values, so the test can tell which channel's scale was used.
    doc->Properties().fIsFPFile = true;
    doc->Properties().minFPValues = {0, 10, 0, 0};
    doc->Properties().maxFPValues = {1, 20, 0, 0};
    ScriptedPrompts prompts;
    prompts.answer(mrOk);
    prompts.answer(mrYes);
    prompts.answer(mrOk);
    // Both dialogs ask for frame 1 only, which is sample frame index 0 in mean().
    script.ok(1, 1);
    script.ok(1, 1);
    QTest::mouseClick(named<QToolButton>(v, "btnRect"), Qt::LeftButton);
    drag(v, at(v, 1, 1, 1), {}, at(v, 1, 2, 2));
    // The copy on channel 0 is reported in channel 0's units, not those of
    // the channel the mouse drew on.
    const TRect r{1, 1, 2, 2};
    EXPECT_EQ(messages(prompts),
              (QStringList{"Average ROI value = " +
                               QString::asprintf("%.3f", doc->ScaleFP(1, mean(spec, 1, 0, r))),
                           "Do you want to create the same ROI in the other channels?",
                           "Average ROI value = " +
                               QString::asprintf("%.3f", doc->ScaleFP(0, mean(spec, 0, 0, r)))}));
}

TEST(PlotROIDlg, TickBoxDisablesTheFrameEdits)
{
    TPlotROIDlg d;
    EXPECT_EQ(d.windowTitle(), "Plot ROI");
    EXPECT_GE(d.width(), 293);
    EXPECT_GE(d.height(), 208);
    d.CheckBox1->click();
    EXPECT_FALSE(d.SpinEdit1->isEnabled());
    EXPECT_FALSE(d.SpinEdit2->isEnabled());
    d.CheckBox1->click();
    EXPECT_TRUE(d.SpinEdit1->isEnabled());
    EXPECT_TRUE(d.SpinEdit2->isEnabled());
}

TEST_F(MouseTest, TimeCourseGoesToThePlotHandler)
{
    std::vector<TROIPlotData> plots;
    const ViewerFile spec = fileOf(20, 20, 4);
    TViewer *v = shown(spec, 1);
    ASSERT_NE(v, nullptr);
    auto *rect = named<QToolButton>(v, "btnRect");
    // Without a plot window a range only creates the ROI.
    ScriptedPrompts prompts;
    // With no plot handler, a range of 1..4 creates the ROI silently. The only prompt is the copy
    // question, which is answered No.
    prompts.answer(mrNo);
    script.ok(1, 4);
    QTest::mouseClick(rect, Qt::LeftButton);
    drag(v, at(v, 0, 1, 1), {}, at(v, 0, 3, 3));
    EXPECT_EQ(v->ROIList.Count(), 1);
    EXPECT_EQ(messages(prompts),
              QStringList{"Do you want to create the same ROI in the other channels?"});

    ROIPlots::SetPlotHandler([&](TROIPlotData d) { plots.push_back(std::move(d)); });
    prompts.answer(mrNo);
    // Frames 2..4 become fromFrame 1, counted from 0, and three samples. Sample 2 is frame index
    // 3's mean.
    script.ok(2, 4);
    QTest::mouseClick(rect, Qt::LeftButton);
    drag(v, at(v, 0, 1, 1), {}, at(v, 0, 3, 3));
    ASSERT_EQ(plots.size(), 1u);
    // roiIndex counts from 0, while the caption numbers the ROI from 1: index 1 is "ROI: 2".
    EXPECT_EQ(plots[0].roiIndex, 1);
    EXPECT_EQ(plots[0].fromFrame, 1);
    EXPECT_EQ(plots[0].caption, v->windowTitle() + "- ROI: 2");
    ASSERT_EQ(plots[0].dataBuffer.size(), 3u);
    EXPECT_DOUBLE_EQ(plots[0].dataBuffer[2], mean(spec, 0, 3, {1, 1, 3, 3}));
}

TEST_F(MouseTest, RulerProfileAndAreaStats)
{
    std::vector<TROIPlotData> plots;
    struct Stats
    {
        int frame, channel;
        TRect shape;
    };
    std::vector<Stats> stats;
    // Registered before the viewer exists: it offers the profile and the statistics.
    ROIPlots::SetPlotHandler([&](TROIPlotData d) { plots.push_back(std::move(d)); });
    ROIPlots::SetAreaStatsHandler([&](QWidget *, TJovFile &, int f, int c, TRect r) {
        stats.push_back({f, c, r});
    });
    ViewerFile spec = fileOf(40, 30, 2);
    // Three microns per pixel at magnification 2 give 1.5 µm per pixel.
    spec.adjust = [](TQYFProperties &p) {
        p.fMicronsPerPixel = 3;
        p.fMagnification = 2;
    };
    TViewer *v = shown(spec, 2);
    ASSERT_NE(v, nullptr);
    ScriptedPrompts prompts;

    auto *ruler = named<QToolButton>(v, "btnRuler");
    QTest::mouseClick(ruler, Qt::LeftButton);
    // Only the press and release points count: (0, 0) to (3, 4) is 5 pixels, and 5 × 1.5 = 7.5 µm.
    // The detour through (9, 9) changes nothing.
    drag(v, at(v, 1, 0, 0), {at(v, 1, 9, 9)}, at(v, 1, 3, 4));
    EXPECT_EQ(messages(prompts), QStringList{QString::fromUtf8("5.0 pixels   7.5 µm")});
    EXPECT_FALSE(ruler->isChecked());

    auto *profile = named<QToolButton>(v, "btnLineScan");
    ASSERT_TRUE(profile->isEnabled());
    QTest::mouseClick(profile, Qt::LeftButton);
    // The line spans 30 columns and 5 rows, and the profile has 31 samples, one per column
    // including both ends.
    drag(v, at(v, 0, 2, 3), {}, at(v, 0, 32, 8));
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].PlotType, ptLineProfile);
    EXPECT_EQ(plots[0].dataBuffer.size(), 31u);
    EXPECT_FALSE(profile->isChecked());
    QTest::mouseClick(profile, Qt::LeftButton);
    // A line spanning 9 columns and 9 rows is refused, and no second plot is sent.
    drag(v, at(v, 0, 2, 3), {}, at(v, 0, 11, 12));
    EXPECT_EQ(messages(prompts).back(), "Too few points for a profile");
    EXPECT_EQ(plots.size(), 1u);

    QAction *area = command(v, "Area Stats");
    ASSERT_TRUE(area->isEnabled());
    area->trigger();
    EXPECT_TRUE(area->isChecked());
    // Advancing one frame before the drag makes the statistics hook receive frame 1.
    v->NextFrameClick();
    drag(v, at(v, 1, 30, 20), {}, at(v, 1, 4, 5));
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].frame, 1);
    EXPECT_EQ(stats[0].channel, 1);
    // The hook receives the press and release pixels as dragged, (30, 20) then (4, 5), not a
    // normalised rectangle.
    EXPECT_EQ(stats[0].shape, (TRect{30, 20, 4, 5}));
    EXPECT_FALSE(area->isChecked());
    EXPECT_EQ(v->MouseAction(), maNormal);
}

TEST_F(MouseTest, ProfileAndStatsWaitForTheirWindows)
{
    TViewer *v = shown(fileOf(), 1);
    ASSERT_NE(v, nullptr);
    // The profile and statistics commands stay disabled here, while the ruler needs no handler.
    EXPECT_FALSE(named<QToolButton>(v, "btnLineScan")->isEnabled());
    EXPECT_FALSE(command(v, "Create Line Profile...")->isEnabled());
    EXPECT_FALSE(command(v, "Area Stats")->isEnabled());
    EXPECT_TRUE(command(v, "Ruler")->isEnabled());
}

} // namespace
