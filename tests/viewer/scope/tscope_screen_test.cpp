// The oscilloscope on a real X server (run by CTest through xvfb-run): the
// window's own pixels, grabbed from the screen, show a sine trace where its
// samples put it, on the black background with the yellow grid.

#include "scopefixture.h"
#include "tests/viewer/fakematlabprovider.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace orlix::test;

namespace {

// The oscilloscope the document opened, once it is on the screen.
TScope *ShownScope(const TJovFile *doc)
{
    TScope *s = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<TScope *>(w); t && t->Document() == doc)
            s = t;
    return s && QTest::qWaitForWindowExposed(s) ? s : nullptr;
}

TEST(ScopeScreen, SineTraceOnTheScreen)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run by the xvfb test)";
    ScratchDir dir;
    qputenv("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    ScopeFile spec;
    spec.channels = {0};
    spec.sample = [](int, int s) {
        return std::int16_t(std::lround(16000 * std::sin(2 * M_PI * s / 250.0)));
    };
    ASSERT_TRUE(writeScopeFile(dir.file("sine.qyf"), spec));
    TOrlixWindowFactory ui;
    auto doc = TJovFile::CreateFromFile(dir.file("sine.qyf"), ui);
    ASSERT_TRUE(doc->OpenedOK());
    TScope *s = ShownScope(doc.get());
    ASSERT_NE(s, nullptr);
    QTest::qWait(300);
    const QImage shot = s->screen()->grabWindow(s->winId()).toImage();
    const QString out = qEnvironmentVariable("ORLIX_SCREENSHOT_DIR", dir.path());
    EXPECT_TRUE(shot.save(out + QStringLiteral("/scope_screenshot.png")));

    const QRect area = s->ScopeRect();
    const TDataPanel &p = *s->Panel(0);
    const int W = area.width();
    const int n = s->SamplesInView();
    int checked = 0;
    for (int c = 5; c < W; c += 37) {
        // The samples of column c and the rows they map to.
        const int i = int(std::lround(double(c) * (n - 1) / (W - 1)));
        const int j = std::max(i, int(std::lround(double(c + 1) * (n - 1) / (W - 1))) - 1);
        std::int16_t hi = -32768, lo = 32767;
        for (int k = i; k <= j; ++k) {
            hi = std::max(hi, spec.sample(0, k));
            lo = std::min(lo, spec.sample(0, k));
        }
        const int top = area.top() + p.RawToPixel(hi), bottom = area.top() + p.RawToPixel(lo);
        int white = 0, stray = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (shot.pixelColor(area.left() + c, y) != QColor(Qt::white))
                continue;
            if (y >= top - 2 && y <= bottom + 2)
                ++white;
            else
                ++stray;
        }
        EXPECT_GT(white, 0) << "column " << c;
        EXPECT_EQ(stray, 0) << "column " << c;
        ++checked;
    }
    EXPECT_GT(checked, 10);
    // Background and the first horizontal grid line (dotted yellow).
    EXPECT_EQ(shot.pixelColor(area.left() + 3, area.top() + 5), QColor(Qt::black));
    const int gridRow = area.top() + area.height() / 4;
    int yellow = 0;
    for (int y = gridRow - 2; y <= gridRow + 2; ++y)
        for (int x = area.left() + 2; x < area.left() + 40; ++x)
            yellow += shot.pixelColor(x, y) == QColor(Qt::yellow);
    EXPECT_GT(yellow, 5);
    s->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The Export menu opened down to its text submenu: every entry enabled and
// the open menus inside the screen (the picture is kept for a look).
TEST(ScopeScreen, ExportMenusOpen)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run by the xvfb test)";
    ScratchDir dir;
    qputenv("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    ASSERT_TRUE(writeScopeFile(dir.file("menus.qyf"), {}));
    FakeMatlabProvider matlab; // the main window's link, so "To Matlab..." is enabled
    TOrlixWindowFactory ui;
    auto doc = TJovFile::CreateFromFile(dir.file("menus.qyf"), ui);
    ASSERT_TRUE(doc->OpenedOK());
    TScope *s = ShownScope(doc.get());
    ASSERT_NE(s, nullptr);
    QMenu *exportMenu = nullptr;
    for (QAction *a : s->MenuBar()->actions())
        if (a->text() == QStringLiteral("&Export"))
            exportMenu = a->menu();
    ASSERT_NE(exportMenu, nullptr);
    s->MenuBar()->setActiveAction(exportMenu->menuAction());
    QTest::qWait(200);
    QMenu *toFile = exportMenu->actions()[1]->menu();
    ASSERT_NE(toFile, nullptr);
    exportMenu->setActiveAction(toFile->menuAction());
    toFile->popup(
        exportMenu->mapToGlobal(exportMenu->actionGeometry(toFile->menuAction()).topRight()));
    QTest::qWait(200);
    QMenu *asText = toFile->actions()[0]->menu();
    toFile->setActiveAction(asText->menuAction());
    asText->popup(toFile->mapToGlobal(toFile->actionGeometry(asText->menuAction()).topRight()));
    QTest::qWait(300);
    const QRect screen = s->screen()->geometry();
    for (QMenu *m : {exportMenu, toFile, asText}) {
        EXPECT_TRUE(m->isVisible());
        EXPECT_TRUE(screen.contains(m->frameGeometry())) << m->title().toStdString();
        for (QAction *a : m->actions())
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    }
    const QImage shot = s->screen()->grabWindow(0).toImage();
    const QString out = qEnvironmentVariable("ORLIX_SCREENSHOT_DIR", dir.path());
    EXPECT_TRUE(shot.save(out + QStringLiteral("/scope_menus_screenshot.png")));
    asText->close();
    toFile->close();
    exportMenu->close();
    s->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
