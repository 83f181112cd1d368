// Windows on a real X server (run by CTest through xvfb-run): the viewer's
// own pixels, grabbed from the screen, show the two channels of a file; a
// click on the progress window's Cancel, made by xdotool from outside the
// program, stops a running loop; the real pointer, moved by xdotool, draws
// ROIs with the viewer's mouse tools.

#include "viewer/image/tviewer.h"

#include "common/jov21util.h"
#include "common/widgets/promptservice.h"
#include "datafile/tjovfile.h"
#include "tests/viewer/mousetest.h"
#include "tests/viewer/viewerfixtures.h"
#include "testsupport.h"
#include "viewer/dialogs/tmotioncorrdlg.h"
#include "viewer/dialogs/topframedlg.h"
#include "viewer/torlixwindowfactory.h"
#include "viewer/tprogressform.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>

using namespace orlix::test;

namespace {

// Writes the file, opens it and returns its viewer at zoom 2, shown; null on failure.
TViewer *openZoomed(const QString &path, const ViewerFile &spec, TOrlixWindowFactory &ui,
                    std::unique_ptr<TJovFile> &doc)
{
    if (!writeViewerFile(path, spec))
        return nullptr;
    doc = TJovFile::CreateFromFile(path, ui);
    if (!doc->OpenedOK())
        return nullptr;
    TViewer *v = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<TViewer *>(w))
            v = t;
    if (!v)
        return nullptr;
    v->IncreaseZoom();
    return QTest::qWaitForWindowExposed(v) ? v : nullptr;
}

TEST(ViewerScreen, ScreenshotOfATwoChannelFile)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run by the xvfb test)";
    ScratchDir dir;
    ViewerFile spec;
    spec.width = 64;
    spec.height = 32;
    spec.frames = 1;
    // Channel 0 (red) lights the left half, channel 1 (green) the top half.
    spec.sample = [](int c, int, int x, int y) {
        return std::int16_t(c == 0 ? (x < 32 ? 100 : 0) : (y < 16 ? 100 : 0));
    };
    TOrlixWindowFactory ui;
    std::unique_ptr<TJovFile> doc;
    TViewer *v = openZoomed(dir.file("screen.qyf"), spec, ui, doc); // 2x: a frame pixel is 2 x 2
    ASSERT_NE(v, nullptr);
    QTest::qWait(200);

    const QImage shot = v->screen()->grabWindow(v->winId()).toImage();
    const QString out = qEnvironmentVariable("ORLIX_SCREENSHOT_DIR", dir.path());
    EXPECT_TRUE(shot.save(out + QStringLiteral("/viewer_screenshot.png")));
    // The panels lie in the picture area, placed in the window.
    const QPoint o = v->findChild<QWidget *>(QStringLiteral("FrameView"))->mapTo(v, QPoint(0, 0));
    const auto at = [&](int c, int x, int y) {
        // Frame pixel (x, y) of channel c's panel, in the middle of its block.
        return shot.pixelColor(o.x() + v->chRect[c].left + 2 * x + 1,
                               o.y() + v->chRect[c].top + 2 * y + 1);
    };
    struct Case
    {
        int c, x, y;
        QColor want;
    };
    const Case cases[] = {
        {0, 5, 5, Qt::red},   {0, 40, 5, Qt::black}, {0, 31, 31, Qt::red},   {0, 32, 0, Qt::black},
        {1, 5, 5, Qt::green}, {1, 5, 20, Qt::black}, {1, 63, 15, Qt::green}, {1, 63, 16, Qt::black},
    };
    for (const Case &k : cases)
        EXPECT_EQ(at(k.c, k.x, k.y), k.want) << k.c << ": " << k.x << "," << k.y;
    // Between the panels: the separator column, enlarged to the zoom, then the gap.
    EXPECT_EQ(shot.pixelColor(o.x() + v->chRect[0].right + 1, o.y() + v->chRect[0].top + 3),
              v->ButtonFaceColor());
    delete v;
}

TEST(ViewerScreen, CancelClickedFromOutsideStopsARunningLoop)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run by the xvfb test)";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xdotool";
    TProgressForm form;
    SetProgressForm(&form);
    constexpr int Total = 2000; // 20 s at most: the click comes long before
    int steps = 0;
    QProcess clicker;
    {
        TProgressRun run(nullptr);
        ASSERT_TRUE(run);
        IProgress &progress = run.Start(Total);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        progress.SetCurrentCount(0);
        const QString out = qEnvironmentVariable("ORLIX_SCREENSHOT_DIR", QDir::tempPath());
        EXPECT_TRUE(
            form.screen()->grabWindow(0).save(out + QStringLiteral("/progress_screenshot.png")));
        const auto *cancel = form.findChild<QPushButton *>(QStringLiteral("Button1"));
        const QPoint at = cancel->mapToGlobal(cancel->rect().center());
        clicker.start(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                       QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                       QStringLiteral("1")});
        for (int i = 0; i < Total && !progress.Cancelled(); ++i) {
            ++steps;
            Sleep(10); // the step's work
            progress.SetCurrentCount(i + 1);
        }
        EXPECT_TRUE(progress.Cancelled());
        EXPECT_LT(steps, Total) << "the loop stopped after the step of the click";
        std::printf("stopped after %d steps\n", steps);
        EXPECT_EQ(form.findChild<QLabel *>(QStringLiteral("Label2"))->text(),
                  QStringLiteral("%1/%2").arg(steps).arg(Total));
    }
    EXPECT_FALSE(form.isVisible());
    clicker.waitForFinished(60000);
    EXPECT_EQ(clicker.exitCode(), 0);
    SetProgressForm(nullptr);
}

TEST(ViewerScreen, MouseToolsWithTheRealPointer)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run by the xvfb test)";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xdotool";
    ScratchDir dir;
    ViewerFile spec;
    spec.width = 64;
    spec.height = 48;
    spec.frames = 2;
    spec.enabled = {true, false, false, false};
    spec.sample = [](int, int, int x, int) { return std::int16_t(x < 32 ? 0 : 40); };
    TPlotROIDlg dlg;
    SetPlotROIDlg(&dlg);
    PlotDialogScript script(dlg);
    for (int i = 0; i < 3; ++i)
        script.createOnly();
    ScriptedPrompts prompts; // the polygon's hint
    TOrlixWindowFactory ui;
    std::unique_ptr<TJovFile> doc;
    TViewer *v = openZoomed(dir.file("mouse.qyf"), spec, ui, doc);
    ASSERT_NE(v, nullptr);
    QTest::qWait(200);
    QWidget *area = v->PictureArea();
    const auto global = [&](int x, int y) {
        return area->mapToGlobal(QPoint(v->chRect[0].left + 2 * x, v->chRect[0].top + 2 * y));
    };
    const auto move = [&](int x, int y) {
        const QPoint g = global(x, y);
        return QStringList{QStringLiteral("mousemove"), QStringLiteral("--sync"),
                           QString::number(g.x()), QString::number(g.y())};
    };
    const QStringList down{QStringLiteral("mousedown"), QStringLiteral("1")};
    const QStringList up{QStringLiteral("mouseup"), QStringLiteral("1")};
    const QStringList pause{QStringLiteral("sleep"), QStringLiteral("0.3")};

    // A rectangle dragged from (4, 4) to (20, 14).
    v->CreateRectangularROI1Click();
    ASSERT_TRUE(xdotool(move(4, 4) + down + move(12, 9) + move(20, 14) + up));
    // A free-hand line.
    v->ROIFreehandBtnClick();
    QStringList line = move(40, 5) + down;
    // The X connection merges motions that queue up: a pause between moves
    // lets the viewer see each point.
    const QStringList tick{QStringLiteral("sleep"), QStringLiteral("0.03")};
    for (int i = 1; i <= 12; ++i)
        line += move(40 + i, 5 + i * 3 / 2) + tick;
    ASSERT_TRUE(xdotool(line + move(36, 25) + up));
    // A polygon of four clicks, closed with the right button.
    v->CustomItem1Click();
    QStringList clicks;
    for (const QPoint p : {QPoint(6, 30), QPoint(26, 30), QPoint(26, 44), QPoint(6, 44)})
        clicks +=
            move(p.x(), p.y()) + QStringList{QStringLiteral("click"), QStringLiteral("1")} + pause;
    ASSERT_TRUE(xdotool(clicks + QStringList{QStringLiteral("click"), QStringLiteral("3")}));

    ASSERT_EQ(v->ROIList.Count(), 3);
    const auto *rect = dynamic_cast<const TRectangularROI *>(v->ROIList.GetROIs(0));
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->ROIRect(), (TRect{4, 4, 20, 14}));
    EXPECT_NE(dynamic_cast<const TFreeHandROI *>(v->ROIList.GetROIs(1)), nullptr);
    const auto *polygon = dynamic_cast<const TPolygonalROI *>(v->ROIList.GetROIs(2));
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->Vertices(), (TPtsArray{{6, 30}, {26, 30}, {26, 44}, {6, 44}}));
    EXPECT_EQ(script.shown.size(), 3u);

    QTest::qWait(200);
    const QImage shot = v->screen()->grabWindow(v->winId()).toImage();
    const QString out = qEnvironmentVariable("ORLIX_SCREENSHOT_DIR", dir.path());
    EXPECT_TRUE(shot.save(out + QStringLiteral("/viewer_mouse_screenshot.png")));
    // The outlines in the cursor colour (yellow), on the dark half and the grey one.
    const QPoint o = area->mapTo(v, QPoint(v->chRect[0].left, v->chRect[0].top));
    const auto at = [&](int x, int y) {
        return shot.pixelColor(o.x() + 2 * x + 1, o.y() + 2 * y + 1);
    };
    EXPECT_EQ(at(4, 4), QColor(Qt::yellow));
    EXPECT_EQ(at(12, 14), QColor(Qt::yellow));
    EXPECT_EQ(at(12, 9), QColor(Qt::black)) << "inside the rectangle";
    EXPECT_EQ(at(6, 37), QColor(Qt::yellow));
    delete v;
    SetPlotROIDlg(nullptr);
}

// A click on the frame track bar, made with the real pointer, goes to the
// frame under the pointer, also with fewer than 40 frames, where a page is
// the whole file.
TEST(ViewerScreen, FrameTrackBarJumpsToTheClickedFrame)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run by the xvfb test)";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xdotool";
    ScratchDir dir;
    ViewerFile spec;
    spec.frames = 12;
    TOrlixWindowFactory ui;
    std::unique_ptr<TJovFile> doc;
    TViewer *v = openZoomed(dir.file("track.qyf"), spec, ui, doc);
    ASSERT_NE(v, nullptr);
    auto *bar = v->findChild<QSlider *>(QStringLiteral("TeTrackBar1"));
    ASSERT_NE(bar, nullptr);
    QTest::qWait(200);
    const auto clickAt = [&](int frame) {
        const QPoint g = bar->mapToGlobal(thumbCentre(bar, frame));
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                        QString::number(g.x()), QString::number(g.y()), QStringLiteral("click"),
                        QStringLiteral("1")});
    };
    // The middle from the first frame, a quarter from there, then the last.
    for (const int frame : {6, 3, 11, 0}) {
        ASSERT_TRUE(clickAt(frame));
        EXPECT_EQ(v->CurrentFrameIndex(), frame);
        EXPECT_EQ(bar->value(), frame);
        EXPECT_FALSE(v->LockTrackBar()) << "the button is up again";
    }
    delete v;
}

} // namespace

// The operations menu with its motion correction submenu open, as a picture
// for the reviewer (the menus' captions and enabled items).
TEST(ViewerScreen, ScreenshotOfTheOperationsMenu)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run by the xvfb test)";
    ScratchDir dir;
    ViewerFile spec;
    spec.width = 64;
    spec.height = 32;
    // The program's dialogs, which the frame arithmetic and motion correction need.
    TOpFrameDlg opDlg;
    TMotionCorrDlg mcDlg;
    OpFrameDlg.Set(&opDlg);
    MotionCorrDlg.Set(&mcDlg);
    TOrlixWindowFactory ui;
    std::unique_ptr<TJovFile> doc;
    TViewer *v = openZoomed(dir.file("menu.qyf"), spec, ui, doc);
    ASSERT_NE(v, nullptr);
    QMenu *operations = nullptr, *motion = nullptr;
    for (QMenu *m : v->findChildren<QMenu *>()) {
        if (m->title() == QLatin1String("&Operations"))
            operations = m;
        if (m->title() == QLatin1String("Motion Correction"))
            motion = m;
    }
    ASSERT_TRUE(operations && motion);
    operations->popup(v->mapToGlobal(QPoint(40, 20)));
    QTest::qWait(300);
    operations->setActiveAction(motion->menuAction());
    motion->popup(operations->mapToGlobal(operations->actionGeometry(motion->menuAction()).topRight()));
    QTest::qWait(300);
    const QImage shot = v->screen()->grabWindow(0).toImage();
    const QString out = qEnvironmentVariable("ORLIX_SCREENSHOT_DIR", dir.path());
    EXPECT_TRUE(shot.save(out + QStringLiteral("/viewer_operations_menu.png")));
    EXPECT_TRUE(operations->isVisible());
    motion->close();
    operations->close();
    OpFrameDlg.Set(nullptr);
    MotionCorrDlg.Set(nullptr);
}
