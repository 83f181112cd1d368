// The ROI plot window and the viewer's ROI keys on a real X server (run by
// CTest through xvfb-run): the plot's pixels grabbed from the screen, and
// Shift+1..4 and a double click typed by xdotool from outside the program.

#include "common/widgets/promptservice.h"
#include "datafile/tjovfile.h"
#include "tests/viewer/mousetest.h"
#include "tests/viewer/viewerfixtures.h"
#include "testsupport.h"
#include "viewer/roiplot/roiplotdata.h"
#include "viewer/roiplot/troifrm.h"
#include "viewer/torlixwindowfactory.h"

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace orlix::test;

namespace {

bool onX()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

TViewer *openViewer(const QString &path, const ViewerFile &spec, TOrlixWindowFactory &ui,
                    std::unique_ptr<TJovFile> &doc)
{
    if (!writeViewerFile(path, spec))
        return nullptr;
    doc = TJovFile::CreateFromFile(path, ui);
    if (!doc->OpenedOK())
        return nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<TViewer *>(w))
            return QTest::qWaitForWindowExposed(t) ? t : nullptr;
    return nullptr;
}

ViewerFile pulseFile()
{
    ViewerFile spec;
    spec.width = 32;
    spec.height = 24;
    spec.frames = 60;
    spec.enabled = {true, false, false, false};
    // A slow wave in the ROI, so that the time course has a shape.
    spec.sample = [](int, int f, int, int) {
        return std::int16_t(200 + std::lround(150 * std::sin(f / 6.0)));
    };
    return spec;
}

} // namespace

TEST(ROIFrmScreen, ScreenshotOfATimeCourse)
{
    if (!onX())
        GTEST_SKIP() << "needs an X server and xdotool (run by the xvfb test)";
    ScratchDir dir;
    TOrlixWindowFactory ui;
    std::unique_ptr<TJovFile> doc;
    TViewer *v = openViewer(dir.file("plot.qyf"), pulseFile(), ui, doc);
    ASSERT_NE(v, nullptr);
    v->ROIList.AddRectangularROI(0, TRect{4, 4, 12, 12}, 0xFF);
    TROIFrm *plot =
        ShowROIPlot(ROIPlots::TimeCourse(*doc, v->ROIList, 0, 0, 59, v->windowTitle()), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(plot));
    QTest::qWait(300);
    const QImage shot = plot->screen()->grabWindow(plot->winId()).toImage();
    const QString out = qEnvironmentVariable("ORLIX_SCREENSHOT_DIR", dir.path());
    EXPECT_TRUE(shot.save(out + QStringLiteral("/roiplot_screenshot.png")));
    // The trace is white on black in the plot area, the first X tick blue.
    int white = 0;
    for (int x = plot->viewRect.left(); x <= plot->viewRect.right(); ++x)
        for (int y = plot->viewRect.top(); y <= plot->viewRect.bottom(); ++y)
            white += shot.pixelColor(x, y) == QColor(Qt::white);
    EXPECT_GT(white, plot->viewRect.width());
    EXPECT_EQ(shot.pixelColor(plot->viewRect.left() - 1, plot->xAxisRect.top() + 3),
              QColor(Qt::blue));
    EXPECT_EQ(plot->windowTitle(), v->windowTitle() + QStringLiteral("- ROI: 1"));
    delete plot;
    delete v;
}

TEST(ROIFrmScreen, ShiftDigitsAndDoubleClickFromOutside)
{
    if (!onX())
        GTEST_SKIP() << "needs an X server and xdotool (run by the xvfb test)";
    ScratchDir dir;
    TOrlixWindowFactory ui;
    std::unique_ptr<TJovFile> doc;
    TViewer *v = openViewer(dir.file("keys.qyf"), pulseFile(), ui, doc);
    ASSERT_NE(v, nullptr);
    v->ROIList.AddRectangularROI(0, TRect{10, 10, 15, 15}, 0xFF);
    v->ROIList.SetSelectedROIIndex(0);
    v->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v));
    const auto rect = [v] { return v->ROIList.GetROIs(0)->ROIRect(); };

    struct Case
    {
        const char *keys;
        int left, top;
    } cases[] = {{"shift+1", 9, 10}, {"shift+2", 10, 10}, {"shift+3", 10, 9}, {"shift+4", 10, 10}};
    for (const Case &c : cases) {
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QString::fromLatin1(c.keys)}));
        EXPECT_EQ(rect().left, c.left) << c.keys;
        EXPECT_EQ(rect().top, c.top) << c.keys;
    }
    // Held keys (auto-repeat) are covered offscreen with marked repeats: the X
    // server's repeat pairs reach the program split apart on a loaded machine.

    // A double click on the ROI opens its popup.
    v->ROIList.SetSelectedROIIndex(-1);
    QWidget *area = v->PictureArea();
    const QPoint g = area->mapToGlobal(QPoint(v->chRect[0].left + 12, v->chRect[0].top + 12));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                         QString::number(g.x()), QString::number(g.y()), QStringLiteral("click"),
                         QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                         QStringLiteral("80"), QStringLiteral("1")}));
    EXPECT_EQ(v->ROIList.SelectedROIIndex(), 0);
    EXPECT_TRUE(v->PopupMenu2->isVisible());
    v->PopupMenu2->hide();
    delete v;
}
