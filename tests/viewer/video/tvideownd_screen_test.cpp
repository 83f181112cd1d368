// On a real X server (run by CTest through xvfb-run): the behaviour-video
// window shows its frame unscaled below its bars, and a viewer shows its heat
// map over the frame; both checked in pixels grabbed from the screen.

#include "common/lookuptable.h"
#include "datafile/tjovfile.h"
#include "tests/viewer/viewerfixtures.h"
#include "testsupport.h"
#include "viewer/image/tviewer.h"
#include "viewer/torlixwindowfactory.h"
#include "viewer/video/tvideownd.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlix::test;

namespace {

// Returns the first visible top-level widget of type T, or nullptr when none is shown.
template <typename T> T *windowOf(const TJovFile *doc)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// Uses the ORLIX_SCREENSHOT_DIR environment variable as the folder when it is set, otherwise the
// scratch directory, so a run can keep the full-screen shots.
QString shotPath(const ScratchDir &dir, const char *name)
{
    return qEnvironmentVariable("ORLIX_SCREENSHOT_DIR", dir.path()) + QLatin1Char('/') +
           QLatin1String(name);
}

TEST(VideoScreen, FrameShownUnscaledBelowTheBars)
{
    // Only the xcb platform has a real screen to grab; under any other platform the test skips
    // instead of failing.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run by the xvfb test)";
    ScratchDir dir;
    // Points the XDG configuration folder into the scratch directory so settings the windows read
    // or write stay out of the user's own configuration.
    qputenv("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    ViewerFile spec;
    spec.videoWidth = 640;
    spec.videoHeight = 480;
    spec.videoFrames = 3;
    // A diagonal grey ramp with a white square at (100..139, 200..239).
    spec.videoByte = [](int, int, int x, int y) {
        // Outside the square the grey is (x + y) / 5, e.g. (300, 20) gives 64 and the far corner
        // (639, 479) gives 223, so every value fits in a byte.
        return std::uint8_t(x >= 100 && x < 140 && y >= 200 && y < 240 ? 255 : (x + y) / 5);
    };
    ASSERT_TRUE(writeViewerFile(dir.file("behaviour.qyf"), spec));
    TOrlixWindowFactory ui;
    auto doc = TJovFile::CreateFromFile(dir.file("behaviour.qyf"), ui);
    ASSERT_TRUE(doc->OpenedOK());
    // Opening the file also opens viewers; hiding them keeps any of them from covering the video
    // window in the screen grab.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TViewer *>(w))
            w->hide(); // only the video window on the screen
    TVideoWnd *v = windowOf<TVideoWnd>(doc.get());
    ASSERT_NE(v, nullptr);
    // At the origin the whole window lies on the screen, which the fit check and the grab both
    // need.
    v->move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    // Gives the window manager and the first paints time to finish before the screen is read.
    QTest::qWait(300);
    EXPECT_TRUE(v->screen()->availableGeometry().contains(v->frameGeometry()))
        << "the window fits on the screen";
    // A label narrower than its minimum size hint would clip the frame text.
    EXPECT_GE(v->FrameLabel()->width(), v->FrameLabel()->minimumSizeHint().width());
    const QImage shot = v->screen()->grabWindow(v->winId()).toImage();
    EXPECT_TRUE(v->screen()->grabWindow(0).save(shotPath(dir, "video_screenshot.png")));
    // The grab covers the window, so pixels of the picture are read at the paint box's offset
    // inside the window.
    const QPoint o = v->PaintBox()->mapTo(v, QPoint(0, 0));
    EXPECT_EQ(v->PaintBox()->size(), QSize(640, 480));
    // (99, 199) sits just outside the white square's corner and must still show the ramp, here
    // grey 59.
    for (const QPoint p : {QPoint(0, 0), QPoint(99, 199), QPoint(639, 479), QPoint(300, 20)}) {
        const int g = (p.x() + p.y()) / 5;
        EXPECT_EQ(shot.pixelColor(o + p), QColor(g, g, g)) << p.x() << "," << p.y();
    }
    // The square spans 100..139 and 200..239 inclusive, so both corners are white and x = 140 is
    // already ramp.
    EXPECT_EQ(shot.pixelColor(o + QPoint(100, 200)), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(o + QPoint(139, 239)), QColor(Qt::white));
    EXPECT_NE(shot.pixelColor(o + QPoint(140, 239)), QColor(Qt::white));
    // The test deletes the window it found so it does not outlive the test.
    delete v;
}

TEST(HeatmapScreen, RisingBlockColouredOverTheFrame)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run by the xvfb test)";
    ScratchDir dir;
    qputenv("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    ViewerFile spec;
    spec.width = 128;
    spec.height = 96;
    // Only the first channel is enabled, so only chRect[0] and the first lookup tables matter
    // below.
    spec.enabled = {true, false, false, false};
    // Frame 1 rises by 600 in a 32 x 32 block at (40, 30).
    spec.sample = [](int, int f, int x, int y) {
        // Every pixel reads 300 except the block in frame 1, which reads 900.
        return std::int16_t(f == 1 && x >= 40 && x < 72 && y >= 30 && y < 62 ? 900 : 300);
    };
    // Raising the channel's maximum to 2000 keeps 300 and 900 well inside the lookup table's
    // range.
    spec.adjust = [](TQYFProperties &p) { p.fLUTMaxPixelValues[0] = 2000; };
    ASSERT_TRUE(writeViewerFile(dir.file("heat.qyf"), spec));
    TOrlixWindowFactory ui;
    auto doc = TJovFile::CreateFromFile(dir.file("heat.qyf"), ui);
    ASSERT_TRUE(doc->OpenedOK());
    TViewer *v = windowOf<TViewer>(doc.get());
    ASSERT_NE(v, nullptr);
    v->move(0, 0);
    // The clicks on TeButton1 and TeCheckBox12 come before frame 1 is selected; the checks below
    // then expect heat-map colours inside the block.
    v->findChild<QPushButton *>(QStringLiteral("TeButton1"))->click();
    v->findChild<QCheckBox *>(QStringLiteral("TeCheckBox12"))->setChecked(true);
    v->SetCurrentFrameIndex(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    QTest::qWait(300);
    const QImage shot = v->screen()->grabWindow(v->winId()).toImage();
    EXPECT_TRUE(v->screen()->grabWindow(0).save(shotPath(dir, "heatmap_screenshot.png")));
    const QPoint o = v->findChild<QWidget *>(QStringLiteral("FrameView"))->mapTo(v, QPoint(0, 0));
    // Scale of the drawn channel against the file's 128 pixels; a 256-pixel-wide chRect gives a
    // zoom of 2.0.
    const double zoom = double(v->chRect[0].right - v->chRect[0].left + 1) / spec.width;
    // Reads the screen pixel under the centre of file pixel (x, y); with zoom 2.0, x = 56 maps to
    // chRect's left plus int(56.5 * 2) = 113.
    const auto at = [&](int x, int y) {
        return shot.pixelColor(o.x() + v->chRect[0].left + int((x + 0.5) * zoom),
                               o.y() + v->chRect[0].top + int((y + 0.5) * zoom));
    };
    // The heat colour is looked up for the rise 900 - 300 = 600, the plain colour for the
    // unchanged value 300.
    const TColor heat = v->heatmaplookupTables[0]->GetPixelColor(600);
    const TColor plain = v->LUTs[0]->GetPixelColor(300);
    // TColor holds red in its low byte, green in the next and blue in bits 16 to 23.
    const auto colour = [](TColor c) {
        return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    };
    // If the two colours were equal the inside and outside checks could not tell the heat map from
    // the plain picture.
    ASSERT_NE(heat, plain);
    // (56, 46) is the middle of the block at 40..71, 30..61; (10, 10) and (100, 80) lie outside
    // it.
    EXPECT_EQ(at(56, 46), colour(heat)) << "inside the block";
    EXPECT_EQ(at(10, 10), colour(plain)) << "outside it";
    EXPECT_EQ(at(100, 80), colour(plain));
    delete v;
}

} // namespace
