/*
 * Tests the image viewer through its widgets and public members, using the ViewerTest fixture.
 * Each test opens a data file written from a ViewerFile spec, or a workspace, and takes its first
 * viewer. It then checks the menus and captions, the zoom steps, channel selection and merging,
 * the composed frame bitmap and AVI frames, the window layout, contrast, ROI drawing and the order
 * in which viewers and documents are destroyed. The fixture's docs, ui, dir and path are shared
 * within a test, and a test that opens a second file sets path first so the two files get
 * different names.
 */
#include "viewer/image/tviewer.h"

#include "common/widgets/promptservice.h"
#include "controls/tdualtrackbar.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "tests/viewer/viewertest.h"
#include "testsupport.h"
#include "viewer/torlixwindowfactory.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orlix::test;

namespace {

// The title shows that the fixture's default file is data.qyf and that this is the document's
// first viewer; a second viewer would read "Viewer 2".
TEST_F(ViewerTest, MenusControlsCaptionsAndShortcuts)
{
    TViewer *v = firstViewer(open());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->windowTitle(), "data.qyf - Viewer 1");

    const auto *bar = v->findChild<QMenuBar *>("TeMenuBar2");
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    for (const QAction *a : bar->actions())
        titles << a->text();
    EXPECT_EQ(titles, QStringList({"&Frame", "&View", "&Operations", "&ROIs"}));

    // Every submenu is found by its title alone, so the nested Motion Correction and Filter menus,
    // and the three menus inside Filter, are checked against their own rows as well as appearing
    // as entries of their parent.
    const std::pair<const char *, QStringList> menus[] = {
        {"&Frame",
         {"&Next Frame", "&Prev Frame", "&Fast Forward", "Stop", "Fast &Reverse", "FF/BB delay...",
          "First Frame", "Last Frame", "Go to Frame...", "&Comments..."}},
        {"&View", {"&Increase Zoom", "&Decrease Zoom", "Overlay Photostimulation"}},
        {"&Operations",
         {"Adjust Zero Level",
          "Average Frames...",
          "Copy Frames...",
          "Project Frames on Z axis...",
          "Project Frames on Y axis...",
          "Project Frames on X axis...",
          "Subtract Frames...",
          "&Binary Frame Operations...",
          "Save Frame as Bitmap...",
          "Export Frames to Matlab...",
          "Paste Frame to Lab Notebook Entry...",
          "Export Frames as a multi-page TIFF file...",
          "Create &AVI Movie...",
          "Create Line Profile...",
          "Area Stats",
          "Ruler",
          "Manual Frame Shifting",
          "Manual Pixel X- Shifting...",
          "Save Shifted File...",
          "Motion Correction",
          "FRET Window...",
          "Filter"}},
        {"Motion Correction",
         {"3x3 Low-Pass Filter...", "5x5 Low-Pass Filter...", "3x3 Median Filter...",
          "5x5 Median Filter..."}},
        {"Filter", {"Low-Pass", "Median", "High-Pass", "Sharpen"}},
        {"Low-Pass", {"3x3", "5 x 5"}},
        {"Median", {"3 x 3", "5 x 5"}},
        {"High-Pass", {"3 x 3", "5 x 5"}},
        {"&ROIs",
         {"&Create &Rectangular ROI", "Create &Elliptical ROI", "Create P&olygonal ROI",
          "Create Freehand ROI", "Detect ROIs...", "&Hide ROIs", "Show ROI &numbers",
          "&Plot ROI...", "E&xport ROI Masks to Matlab...", "&Delete all ROIs", "Save ROIs...",
          "Load ROIs..."}},
    };
    for (const auto &[title, items] : menus) {
        const QMenu *m = submenu(v, QString::fromLatin1(title));
        ASSERT_NE(m, nullptr) << title;
        EXPECT_EQ(captions(m), items) << title;
    }
    EXPECT_EQ(captions(v->findChild<QMenu *>("PopupMenu1")),
              QStringList({"Set Relative XY", "Reset Relative XY"}));
    EXPECT_EQ(
        captions(v->findChild<QMenu *>("PopupMenu2")),
        QStringList({"Set/Reset ROI as background", "Plot ROI",
                     "Move ROI (Shift + 1,2,3, or 4 keys)", "Change Color...", "Delete ROI"}));

    // The empty QKeySequence asserts that Increase Zoom has no shortcut at all, not merely a
    // different one.
    const std::pair<const char *, QKeySequence> shortcuts[] = {
        {"&Next Frame", QKeySequence(Qt::Key_PageDown)},
        {"&Prev Frame", QKeySequence(Qt::Key_PageUp)},
        {"Go to Frame...", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {"&Increase Zoom", QKeySequence()},
    };
    for (const auto &[caption, keys] : shortcuts)
        EXPECT_EQ(command(v, caption)->shortcut(), keys) << caption;

    // Commands of features still to come are there, disabled; so are the six
    // ROI commands and "Save Shifted File..." that start disabled anyway.
    for (const char *c : {"Average Frames...", "&Hide ROIs", "Save ROIs...", "Save Shifted File..."})
        EXPECT_FALSE(command(v, c)->isEnabled()) << c;
    for (const char *c : {"&Increase Zoom", "&Decrease Zoom", "&Next Frame", "Go to Frame...",
                          "Load ROIs...", "Detect ROIs..."})
        EXPECT_TRUE(command(v, c)->isEnabled()) << c;

    // Every object is read through its "text" property, so labels, check boxes and buttons are
    // compared the same way; the strings must match exactly, the trailing space of the heat map
    // caption included.
    const std::pair<const char *, const char *> texts[] = {
        {"TeCheckBox3", "Red"},
        {"TeCheckBox4", "Green"},
        {"TeCheckBox7", "Red"},
        {"TeCheckBox1", "Sync with Scopes"},
        {"TeCheckBox13", "Sync with Video"},
        {"TeCheckBox12", "Overlay Heat Map "},
        {"TeCheckBox2", "Auto Update"},
        {"TeCheckBox11", "Log scale"},
        {"Label1", "Frame 1/2"},
        {"Label3", "Ch 1"},
        {"StatusLabel1", "Zoom: 1x"},
        {"StatusLabel2", "ROI:"},
        {"StatusLabel3", "X = 0, Y = 0"},
        {"StatusLabel4", "Pixel : 0"},
        {"MinLabel", "Min Pixel Value: 0"},
        {"MaxLabel", "Max Pixel Value: 100"},
        {"GammaLabel", "1.00"},
        {"ButtonColor1", "Base Color"},
        {"ButtonColor3", "Negative Pixel Color"},
        {"ButtonColor4", "Saturation Color"},
        {"ButtonColor2", "ROIs/Cursor Color"},
        {"TeButton1", "Set Background"},
        {"OpenDataFileButton", "BB"},
        {"newWorkspaceButton", "Stop"},
        {"btnLineScan", "Profile"},
    };
    // ASSERT ends the test at the first name not found, since reading a property of a null object
    // would crash.
    for (const auto &[name, text] : texts) {
        const QObject *o = v->findChild<QObject *>(QLatin1String(name));
        ASSERT_NE(o, nullptr) << name;
        EXPECT_EQ(o->property("text").toString(), QString::fromLatin1(text)) << name;
    }
    // The file has no analog channel and no video: both sync boxes are hidden.
    EXPECT_TRUE(child<QCheckBox>(v, "TeCheckBox1")->isHidden());
    // Only the two sync boxes are checked as hidden; the heat map box must stay enabled for this
    // XY movie file.
    EXPECT_TRUE(child<QCheckBox>(v, "TeCheckBox13")->isHidden());
    EXPECT_TRUE(child<QCheckBox>(v, "TeCheckBox12")->isEnabled()) << "XY movie: heat map";
    EXPECT_EQ(child<QComboBox>(v, "TeComboBox4")->currentText(), "5 x 5");
}

// Zoom moves through 0.25, 0.5 and then 1 to 5, and stops at both ends. Starting from 1x, three
// decreases give 0.5, 0.25 and 0.25 again; later increases climb to 5 and a sixth one stays at 5.
TEST_F(ViewerTest, ZoomSteps)
{
    TViewer *v = firstViewer(open());
    auto *status = child<QLabel>(v, "StatusLabel1");
    struct Step
    {
        bool increase;
        double zoom;
        const char *text;
    };
    const Step steps[] = {
        {false, 0.5, "Zoom: 0.5x"}, {false, 0.25, "Zoom: 0.25x"}, {false, 0.25, "Zoom: 0.25x"},
        {true, 0.5, "Zoom: 0.5x"},  {true, 1, "Zoom: 1x"},        {true, 2, "Zoom: 2x"},
        {true, 3, "Zoom: 3x"},      {true, 4, "Zoom: 4x"},        {true, 5, "Zoom: 5x"},
        {true, 5, "Zoom: 5x"},      {false, 4, "Zoom: 4x"},       {false, 3, "Zoom: 3x"},
        {false, 2, "Zoom: 2x"},     {false, 1, "Zoom: 1x"},
    };
    for (const Step &s : steps) {
        s.increase ? v->IncreaseZoom() : v->DecreaseZoom();
        EXPECT_EQ(v->ZoomIndex(), s.zoom);
        EXPECT_EQ(status->text(), s.text);
        // Panels are zoom x the frame wide and apart by the zoom (1 below 1).
        const int W = 8, gap = s.zoom < 1 ? 1 : int(s.zoom);
        EXPECT_EQ(v->chRect[0].right - v->chRect[0].left + 1, int(std::lround(s.zoom * W)));
        EXPECT_EQ(v->chRect[1].left, v->chRect[0].right + 1 + gap) << s.zoom;
    }
}

// A workspace created with no frames has every menu-bar entry disabled, but its Filter submenu
// stays enabled. For a file it is the other way round: Motion Correction is on and Filter is off.
TEST_F(ViewerTest, WorkspaceWithoutFramesHasItsMenusDisabled)
{
    docs.documents.push_back(MakeJovFilePtr(TJovFile::CreateWorkspace(16, 8, "ws", ui)));
    TViewer *v = firstViewer(docs.documents.back().get());
    ASSERT_NE(v, nullptr);
    const auto *bar = v->findChild<QMenuBar *>("TeMenuBar2");
    for (const QAction *a : bar->actions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(submenu(v, "Filter")->menuAction()->isEnabled()) << "a workspace filters";
    EXPECT_FALSE(submenu(v, "Motion Correction")->menuAction()->isEnabled());
    EXPECT_EQ(child<QLabel>(v, "Label1")->text(), "Frame 1/0");

    // The prompts the viewer shows are collected in records(), so the test can count them and read
    // their type, text and buttons.
    ScriptedPrompts prompts;
    // CheckHasFrames returns true for the frameless workspace and shows exactly one information
    // prompt. For the opened file it returns false and adds no prompt, as the unchanged count of 1
    // shows.
    EXPECT_TRUE(v->CheckHasFrames());
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].type, mtInformation);
    EXPECT_EQ(prompts.records()[0].text, "Operation not possible.\r\nWorkspace has no frame.");
    EXPECT_EQ(prompts.records()[0].buttons, TMsgDlgButtons{mbOK});

    TViewer *file = firstViewer(open());
    EXPECT_FALSE(file->CheckHasFrames());
    EXPECT_EQ(prompts.records().size(), 1u);
    EXPECT_TRUE(submenu(file, "Motion Correction")->menuAction()->isEnabled());
    EXPECT_FALSE(submenu(file, "Filter")->menuAction()->isEnabled());
}

// The four colour buttons must show, as their icon swatch, the base, cursor, minimum and maximum
// colours that the file's properties give to channel 0.
TEST_F(ViewerTest, ColourButtonsShowTheFirstChannelsColours)
{
    ViewerFile spec;
    spec.adjust = [](TQYFProperties &p) {
        p.fLUTBaseColors[0] = 0x112233;
        p.fLUTCursorColors[0] = 0x00FFFF;
        p.fLUTMinPixelColors[0] = 0x800000;
        p.fLUTMaxPixelColors[0] = 0x0000FF;
    };
    TViewer *v = firstViewer(open(spec));
    const struct
    {
        const char *button;
        TColor color;
    } cases[] = {
        {"ButtonColor1", 0x112233}, // base
        {"ButtonColor2", 0x00FFFF}, // cursor
        {"ButtonColor3", 0x800000}, // minimum
        {"ButtonColor4", 0x0000FF}, // maximum
    };
    for (const auto &c : cases) {
        const auto *b = child<QPushButton>(v, c.button);
        const QImage swatch = b->icon().pixmap(b->iconSize()).toImage();
        ASSERT_FALSE(swatch.isNull()) << c.button;
        // The centre pixel is read so that any border drawn around the swatch does not matter.
        const QColor shown = swatch.pixelColor(swatch.width() / 2, swatch.height() / 2);
        // TColor is 0x00BBGGRR.
        EXPECT_EQ(shown, QColor(int(c.color & 0xFF), int(c.color >> 8 & 0xFF), int(c.color >> 16)))
            << c.button;
    }
}

// The track bar's step depends on the frame count. Below 40 frames it is 1. From 40 frames it is
// frames / ((bar width - 20) / 3), and at least 1. With a bar 320 wide the divisor is 100, so 40
// frames give 0, raised to 1; 400 frames give 4, and 5000 give 50.
TEST_F(ViewerTest, FrameTrackBarStepFollowsTheWorkspacesFrameCount)
{
    docs.documents.push_back(MakeJovFilePtr(TJovFile::CreateWorkspace(16, 8, "ws", ui)));
    TJovFile *ws = docs.documents.back().get();
    TViewer *v = firstViewer(ws);
    ASSERT_NE(v, nullptr);
    auto *bar = child<QSlider>(v, "TeTrackBar1");
    const struct
    {
        int frames;
        bool stepRule; // from 40 frames: frames div ((width - 20) div 3)
    } cases[] = {{10, false}, {39, false}, {40, true}, {400, true}, {5000, true}};
    int count = 0;
    for (const auto &c : cases) {
        // Frames are added on top of those of the previous case, so count carries over and each
        // case only adds the difference.
        while (count < c.frames) {
            ws->AddFrameGroup(TImagingFrameGroup::Create(ws));
            ++count;
        }
        // ShowFrame is what makes the bar take up the new frame count; adding a frame group alone
        // is not checked to do so.
        v->ShowFrame();
        EXPECT_EQ(bar->maximum(), c.frames - 1) << c.frames;
        const int step =
            c.stepRule ? std::max(1, c.frames / std::max(1, (bar->width() - 20) / 3)) : 1;
        EXPECT_EQ(bar->pageStep(), step) << c.frames;
        EXPECT_EQ(bar->tickInterval(), step) << c.frames;
        // The single step is checked only under the frame-count rule; below 40 frames its value is
        // not constrained by this test.
        if (c.stepRule) {
            EXPECT_EQ(bar->singleStep(), step) << c.frames;
        }
    }
}

// With channels 0 and 2 enabled, the three selectors list only those two channels, so entry 1
// stands for channel 2. The channel that has no Red or Blue entry is left out.
TEST_F(ViewerTest, ChannelSelectorsAndMergeRules)
{
    ViewerFile spec;
    spec.enabled = {true, false, true, false};
    TViewer *v = firstViewer(open(spec));
    for (const char *name : {"DisplayComboBox", "colorComboBox", "ContrastComboBox"}) {
        auto *box = child<QComboBox>(v, name);
        ASSERT_EQ(box->count(), 2) << name;
        EXPECT_EQ(box->itemText(0), "Red");
        EXPECT_EQ(box->itemText(1), "Blue");
    }
    auto *selector = child<QComboBox>(v, "DisplayComboBox");
    // The merge boxes TeCheckBox7 to TeCheckBox10 belong to channels 0 to 3, in that order.
    std::array<QCheckBox *, 4> merge;
    for (int j = 0; j < 4; ++j)
        merge[j] =
            child<QCheckBox>(v, QByteArray("TeCheckBox" + QByteArray::number(7 + j)).constData());
    // Each box adds two letters: E or - for enabled, then x or o for checked. "-o-oEo-o" therefore
    // means that only channel 2's box can be used while channel 0 is the target.
    const auto states = [&] {
        QString s;
        for (QCheckBox *b : merge)
            s += QString(b->isEnabled() ? "E" : "-") + (b->isChecked() ? "x" : "o");
        return s;
    };
    EXPECT_EQ(v->ActiveChannelIndex(), 0);
    EXPECT_EQ(states(), "-o-oEo-o") << "the target and the disabled channels cannot be merged";

    merge[2]->click();
    EXPECT_TRUE(v->overlayChs[0][2]);
    // setCurrentIndex alone does not emit the Qt activated signal, which is what the viewer reacts
    // to, so the test emits it by hand after changing the index.
    selector->setCurrentIndex(1);
    emit selector->activated(1);
    EXPECT_EQ(v->ActiveChannelIndex(), 2) << "entry 1 carries channel 3";
    EXPECT_EQ(states(), "Eo-o-o-o");
    merge[0]->click();
    EXPECT_TRUE(v->overlayChs[2][0]);
    selector->setCurrentIndex(0);
    emit selector->activated(0);
    // overlayChs is indexed by target and then by channel, so the choice made for target 2 does
    // not change target 0's row. Target 0 still shows channel 2 ticked.
    EXPECT_EQ(states(), "-o-oEx-o") << "each target keeps its own merge choice";

    // Unticking every display box leaves the display as it was.
    auto *show0 = child<QCheckBox>(v, "TeCheckBox3");
    auto *show2 = child<QCheckBox>(v, "TeCheckBox5");
    show0->click();
    EXPECT_EQ(v->ChannelDisplayedCount(), 1);
    EXPECT_EQ(v->FirstDisplayedChannel(), 2);
    EXPECT_EQ(child<QLabel>(v, "Label3")->text(), "Ch 3");
    show2->click();
    EXPECT_EQ(v->ChannelDisplayedCount(), 1);
    EXPECT_TRUE(v->IsChannelDisplayed(2));
    EXPECT_EQ(v->frameBitmap.width(), 8);
}

// Channel 1 is merged into channel 0's panel and frame 2 is shown. The bitmap is then three panels
// of W pixels with one-pixel separators at columns W and 2W + 1, painted in the button face
// colour.
TEST_F(ViewerTest, CompositionThroughTheTablesWithMerges)
{
    ViewerFile spec;
    spec.enabled = {true, true, true, false};
    TViewer *v = firstViewer(open(spec));
    const int W = spec.width, H = spec.height;
    child<QCheckBox>(v, "TeCheckBox8")->click(); // channel 1 into channel 0's panel
    v->SetCurrentFrameIndex(1);
    EXPECT_EQ(child<QLabel>(v, "Label1")->text(), "Frame 2/2");

    const QImage &bmp = v->frameBitmap;
    ASSERT_EQ(bmp.format(), QImage::Format_BGR888);
    ASSERT_EQ(bmp.size(), QSize(3 * W + 2, H));
    const QColor face = v->ButtonFaceColor();
    // The QColor is packed into the 0x00BBGGRR layout so that it can be compared with the bitmap's
    // pixels.
    const TColor faceColor = TColor(face.red() | face.green() << 8 | face.blue() << 16);
    const auto lut = [&](int c, int x, int y) {
        return v->LUTs[c]->GetPixelColor(spec.sample(c, 1, x, y));
    };
    for (int y = 0; y < H; ++y) {
        EXPECT_EQ(pixel(bmp, W, y), faceColor);
        EXPECT_EQ(pixel(bmp, 2 * W + 1, y), faceColor);
        for (int x = 0; x < W; ++x) {
            // A merged panel is the bitwise OR of the table colours of its channels, so red and
            // green combine into yellow without any blending.
            EXPECT_EQ(pixel(bmp, x, y), lut(0, x, y) | lut(1, x, y)) << x << "," << y;
            EXPECT_EQ(pixel(bmp, W + 1 + x, y), lut(1, x, y));
            EXPECT_EQ(pixel(bmp, 2 * W + 2 + x, y), lut(2, x, y));
        }
    }
    // Known bytes: saturated red and saturated green make yellow; channel 2
    // (blue) stays out of panel 0.
    EXPECT_EQ(pixel(bmp, W - 1, H - 1), 0x00FFFFu);
    EXPECT_EQ(pixel(bmp, 2 * W + 2 + W - 1, H - 1), 0xFF0000u);

    // Channel 2 merged into panel 0 but not displayed: off screen, in the movie.
    child<QCheckBox>(v, "TeCheckBox9")->click();
    child<QCheckBox>(v, "TeCheckBox5")->click();
    ASSERT_EQ(v->frameBitmap.size(), QSize(2 * W + 1, H));
    EXPECT_EQ(pixel(v->frameBitmap, W - 1, H - 1), 0x00FFFFu);

    // GetAVIFrame with channel -1 writes every panel side by side into one row of 3W pixels, with
    // no separators. Entry x + W * (k + 3y) is pixel (x, y) of panel k; for example (2, 1) in
    // panel 1 is 2 + 8 * 4 = 34 for W = 8.
    std::vector<TRGBTriple> movie(std::size_t(3 * W * H));
    v->GetAVIFrame(1, -1, movie);
    const auto avi = [&](int x, int y, int k) {
        const TRGBTriple &t = movie[std::size_t(x + W * (k + y * 3))];
        return TColor(t.rgbtBlue) << 16 | TColor(t.rgbtGreen) << 8 | t.rgbtRed;
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // In the movie frame, channel 2's merge into panel 0 does count even though it is not
            // displayed, so the saturated corner turns 0xFFFFFF.
            EXPECT_EQ(avi(x, y, 0), lut(0, x, y) | lut(1, x, y) | lut(2, x, y));
            EXPECT_EQ(avi(x, y, 1), lut(1, x, y));
            EXPECT_EQ(avi(x, y, 2), lut(2, x, y));
        }
    EXPECT_EQ(avi(W - 1, H - 1, 0), 0xFFFFFFu);

    // A single channel, here channel 2 of frame 0, fills a W x H buffer; index W + 2 is pixel (2,
    // 1). Only the blue byte is compared, which is the top byte of the TColor shifted down by 16.
    std::vector<TRGBTriple> one(std::size_t(W * H), TRGBTriple{1, 2, 3});
    v->GetAVIFrame(0, 2, one);
    EXPECT_EQ(one[std::size_t(W + 2)].rgbtBlue,
              std::uint8_t(v->LUTs[2]->GetPixelColor(spec.sample(2, 0, 2, 1)) >> 16));
    // A buffer of 3 entries is smaller than W x H, and the call leaves its contents as they were.
    std::vector<TRGBTriple> tooSmall(3, TRGBTriple{9, 9, 9});
    v->GetAVIFrame(0, 2, tooSmall);
    EXPECT_EQ(tooSmall[0].rgbtBlue, 9) << "a short buffer is left alone";
}

// When channel 0 is off, its rectangles shrink to a single column at the left edge. Channel 1 then
// starts at bitmap x 0 and channel 2 at W + 1. The disabled channel 3 copies channel 2's
// rectangles, and the contrast page moves to channel 1.
TEST_F(ViewerTest, LayoutOfPanelsAndWindowSize)
{
    ViewerFile spec;
    spec.enabled = {true, true, true, false};
    TViewer *v = firstViewer(open(spec));
    const int W = spec.width, H = spec.height;
    const int left = v->chRect[0].left;
    EXPECT_EQ(left, 0) << "at the picture area's left edge";
    child<QCheckBox>(v, "TeCheckBox3")->click(); // channel 0 off: 1 and 2 shown
    EXPECT_EQ(v->bitmapChRect[0], (TRect{0, 0, 0, H - 1}));
    EXPECT_EQ(v->chRect[0].left, left);
    EXPECT_EQ(v->chRect[0].right, left);
    EXPECT_EQ(v->bitmapChRect[1], (TRect{0, 0, W - 1, H - 1}));
    EXPECT_EQ(v->bitmapChRect[2], (TRect{W + 1, 0, 2 * W, H - 1}));
    EXPECT_EQ(v->bitmapChRect[3], v->bitmapChRect[2]) << "the nearest displayed channel before";
    EXPECT_EQ(v->chRect[3], v->chRect[2]);
    EXPECT_EQ(v->ContrastChannelIndex(), 1);
    // A small picture still gets a window of 850 x 550, or the height its
    // controls need, every page whole, at the font.
    // The screen's free width less the window's frame bounds it.
    const int room =
        v->screen()->availableGeometry().width() - (v->frameGeometry().width() - v->width());
    EXPECT_EQ(v->size(), QSize(std::min(850, room), std::max(550, v->sizeHint().height())));

    // A 400-wide file shows two panels of 400 with one separator, 801 in all, which is wider than
    // the 850 default fits.
    ViewerFile wide;
    wide.width = 400;
    wide.height = 20;
    wide.frames = 1;
    // path is changed before open so that the second file does not overwrite data.qyf.
    path = dir.file("wide.qyf");
    TViewer *w = firstViewer(open(wide));
    EXPECT_EQ(w->frameBitmap.size(), QSize(801, 20));
    // Its own width, or the screen's when that is narrower.
    EXPECT_EQ(w->width(), std::min(room, child<QWidget>(w, "PageControl")->width() +
                                             w->chRect[3].right - w->chRect[0].left + 50 +
                                             child<QWidget>(w, "ToolPanel")->width() + 1));
}

// The dual track bar's upper thumb shows the contrast channel's maximum pixel value: 100 for
// channel 0, 500 after channel 1 takes over. Moving it writes only to that channel's table.
TEST_F(ViewerTest, ContrastPageFollowsTheFirstDisplayedChannel)
{
    ViewerFile spec;
    spec.adjust = [](TQYFProperties &p) { p.fLUTMaxPixelValues[1] = 500; };
    TViewer *v = firstViewer(open(spec));
    auto *bar = child<TDualTrackBar>(v, "DualTrackBar1");
    EXPECT_EQ(bar->Position2(), 100);
    child<QCheckBox>(v, "TeCheckBox3")->click(); // channel 0 off
    EXPECT_EQ(v->ContrastChannelIndex(), 1);
    EXPECT_EQ(bar->Position2(), 500) << "the bar shows the new contrast channel";
    EXPECT_EQ(child<QLabel>(v, "MaxLabel")->text(), "Max Pixel Value: 500");
    EXPECT_EQ(v->LUTs[1]->MaxPixelValue(), 500);
    bar->setPosition2(400);
    EXPECT_EQ(v->LUTs[1]->MaxPixelValue(), 400);
    EXPECT_EQ(v->LUTs[0]->MaxPixelValue(), 100) << "channel 0's table is left alone";
}

// Closing a viewer posts its notice to the documents instead of sending it. received stays 0 until
// the posted events are processed. Only then is the viewer gone, and the document is left with one
// viewer and one reference.
TEST_F(ViewerTest, CloseLifeCycleWithTwoViewers)
{
    TJovFile *doc = open();
    doc->NewViewer();
    auto viewers = viewersOf(doc);
    ASSERT_EQ(viewers.size(), 2u);
    EXPECT_EQ(viewers[1]->windowTitle(), "data.qyf - Viewer 2");
    QPointer<TViewer> first = viewers[0], second = viewers[1];

    first->close();
    EXPECT_EQ(docs.received, 0) << "posted, not sent";
    processPostedEvents();
    EXPECT_TRUE(first.isNull()) << "a closed viewer destroys itself";
    EXPECT_EQ(docs.received, 1);
    ASSERT_EQ(docs.documents.size(), 1u) << "the document keeps its other viewer";
    EXPECT_EQ(doc->ViewerCount(), 1);
    EXPECT_EQ(doc->RefCount(), 1);

    // Close on the last viewer ends with the document removed from docs as well.
    second->Close();
    processPostedEvents();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(docs.received, 2);
    EXPECT_TRUE(docs.documents.empty()) << "the last window's close destroys the document";
}

// While ui reports that the program is terminating, a closing viewer still destroys itself but
// posts nothing. The flag is cleared again before the second part of the test.
TEST_F(ViewerTest, ClosingWhileTheProgramOrTheDocumentClosesPostsNothing)
{
    TJovFile *doc = open();
    QPointer<TViewer> v = firstViewer(doc);
    ui.SetAppTerminates(true);
    v->close();
    processPostedEvents();
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(docs.received, 0);
    ui.SetAppTerminates(false);

    path = dir.file("second.qyf");
    TJovFile *other = open();
    other->NewViewer();
    const auto viewers = viewersOf(other);
    QPointer<TViewer> a = viewers[0], b = viewers[1];
    // CloseAll destroys both viewers without posting, so both documents, the first one included,
    // stay in docs.
    other->CloseAll();
    processPostedEvents();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(docs.received, 0);
    EXPECT_EQ(docs.documents.size(), 2u) << "CloseAll's caller destroys the document";
}

} // namespace

// ROIs are drawn into their own channel's panel. The rectangle on channel 1 appears at an offset
// of W + 1 with both corners inclusive, and the one-point object on channel 0 colours pixel (0,
// 0). Panel 0 shows nothing of the channel 1 rectangle.
TEST_F(ViewerTest, ROIsAreDrawnIntoTheirChannelsPanel)
{
    ViewerFile spec;
    TViewer *v = firstViewer(open(spec));
    const int W = spec.width;
    v->ROIList.AddRectangularROI(1, {1, 1, 3, 2}, 0x00FF00);
    v->ROIList.AddObjectROI(0, {{0, 0}}, 0x0000FF);
    v->DrawFrame();
    const QImage &bmp = v->frameBitmap;
    EXPECT_EQ(pixel(bmp, W + 1 + 1, 1), 0x00FF00u); // channel 1's panel starts at W + 1
    EXPECT_EQ(pixel(bmp, W + 1 + 3, 2), 0x00FF00u);
    EXPECT_EQ(pixel(bmp, 0, 0), 0x0000FFu);
    EXPECT_NE(pixel(bmp, 1, 1), 0x00FF00u);

    // Numbers are painted as text into the 24-bit bitmap.
    QAction *numbers = command(v, "Show ROI &numbers");
    ASSERT_NE(numbers, nullptr);
    // Numbers are switched on while the third ROI is added and off for the reference drawing. The
    // two drawings are then compared only inside the outline, so the outline itself does not count
    // as a change.
    numbers->setChecked(true);
    v->ROIList.AddRectangularROI(0, {0, 0, 7, 3}, 0xFFFFFF);
    numbers->setChecked(false);
    v->DrawFrame();
    const QImage without = v->frameBitmap.copy();
    numbers->setChecked(true);
    v->DrawFrame();
    int changed = 0;
    for (int y = 1; y < spec.height - 1; ++y) // inside the outline
        for (int x = 1; x < W - 1; ++x)
            changed += pixel(v->frameBitmap, x, y) != pixel(without, x, y);
    EXPECT_GT(changed, 0) << "the number 3 near the rectangle's centre";
    numbers->setChecked(false);

    QAction *hide = command(v, "&Hide ROIs");
    ASSERT_NE(hide, nullptr);
    // With the ROIs hidden, pixel (0, 0) goes back to channel 0's table colour for the sample
    // value.
    hide->setChecked(true);
    v->DrawFrame();
    EXPECT_EQ(pixel(v->frameBitmap, 0, 0), v->LUTs[0]->GetPixelColor(spec.sample(0, 0, 0, 0)));
}
