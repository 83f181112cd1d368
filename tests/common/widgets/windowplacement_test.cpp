#include "common/errors.h"
#include "common/widgets/windowplacement.h"
#include "platform/settings/tregistryinifile.h"

#include "testsupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

TEST(WindowPlacement, SavedPlacementRestoresTheGeometry)
{
    orlix::test::ScratchDir dir;
    TRegistryIniFile ini = TRegistryIniFile::atPath(dir.file("Orlix.ini"));

    QWidget a;
    a.setGeometry(40, 50, 300, 200);
    SavePosToRegistry(&a, ini, "alice", "Script Window");
    EXPECT_EQ(ini.ReadString("alice", "Script Window", ""), "44,0,1,-1,-1,-1,-1,40,50,340,250");

    // A store reopened from disk gives the same text back.
    ASSERT_TRUE(ini.UpdateFile());
    TRegistryIniFile reread = TRegistryIniFile::atPath(dir.file("Orlix.ini"));
    QWidget b;
    b.setGeometry(0, 0, 10, 10);
    RestorePosFromRegistry(&b, reread, "alice", "Script Window", false);
    EXPECT_EQ(b.geometry(), QRect(40, 50, 300, 200));
}

TEST(WindowPlacement, MaximizedIsNotRestoredAndBadTextRaises)
{
    orlix::test::ScratchDir dir;
    TRegistryIniFile ini = TRegistryIniFile::atPath(dir.file("Orlix.ini"));
    QWidget w;
    w.setGeometry(1, 2, 30, 40);

    ini.WriteString("u", "max", "44,0,3,-1,-1,-1,-1,100,100,500,500");
    RestorePosFromRegistry(&w, ini, "u", "max", true);
    EXPECT_EQ(w.geometry(), QRect(1, 2, 30, 40));

    ini.WriteString("u", "bad", "44,0,x,-1,-1,-1,-1,100,100,500,500");
    EXPECT_THROW(RestorePosFromRegistry(&w, ini, "u", "bad", true), EConvertError);

    // Nothing stored and no default asked for: nothing happens.
    RestorePosFromRegistry(&w, ini, "u", "missing", false);
    EXPECT_EQ(w.geometry(), QRect(1, 2, 30, 40));
}

TEST(WindowPlacement, MissingPlacementWithDefaultTakesTheWorkArea)
{
    orlix::test::ScratchDir dir;
    TRegistryIniFile ini = TRegistryIniFile::atPath(dir.file("Orlix.ini"));
    QWidget w;
    RestorePosFromRegistry(&w, ini, "u", "Lab Notebook", true);
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(w.geometry(), screen->availableGeometry());
}

TEST(WindowPlacement, UnquotedCommaListReadsBack)
{
    // A hand-edited file keeps the list unquoted; it still reads as one text.
    orlix::test::ScratchDir dir;
    {
        QFile f(dir.file("Orlix.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[bob]\nScript%20Editor=44,0,1,-1,-1,-1,-1,5,6,105,206\n");
    }
    TRegistryIniFile ini = TRegistryIniFile::atPath(dir.file("Orlix.ini"));
    QWidget w;
    RestorePosFromRegistry(&w, ini, "bob", "Script Editor", false);
    EXPECT_EQ(w.geometry(), QRect(5, 6, 100, 200));
}

namespace {
// A main window shown as a strip along the top of the free area, and named as such.
std::unique_ptr<QWidget> showStripAlongTheTop(const QRect &free)
{
    auto strip = std::make_unique<QWidget>();
    strip->setGeometry(free.left(), free.top(), free.width(), 60);
    strip->show();
    SetMainWindowStrip(strip.get());
    return strip;
}
} // namespace

// The main window is a strip along the top: the program's windows are placed
// below it and inside the screen; a main window made tall, or gone, is no strip.
TEST(WindowPlacement, PlacedWindowsKeepClearOfTheMainWindowsStrip)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect free = screen->availableGeometry();
    EXPECT_EQ(PlacementArea(screen), free) << "no strip named";
    auto strip = showStripAlongTheTop(free);
    const QRect area = PlacementArea(screen);
    EXPECT_GT(area.top(), strip->frameGeometry().bottom());
    EXPECT_EQ(area.bottom(), free.bottom());
    EXPECT_EQ(area.left(), free.left());
    EXPECT_EQ(area.width(), free.width());

    // Too large, and over the strip: bounded and moved below it.
    QWidget w;
    w.show();
    w.move(free.topLeft());
    FitInPlacementArea(&w, QSize(5000, 5000));
    EXPECT_TRUE(area.contains(w.frameGeometry()));
    // Smaller again, it stays where it was put.
    FitInPlacementArea(&w, QSize(200, 100));
    EXPECT_EQ(w.size(), QSize(200, 100));
    EXPECT_TRUE(area.contains(w.frameGeometry()));
    EXPECT_FALSE(w.frameGeometry().intersects(strip->frameGeometry()));

    strip->resize(free.width(), free.height() * 3 / 4);
    EXPECT_EQ(PlacementArea(screen), free) << "a tall main window";
    strip.reset();
    EXPECT_EQ(PlacementArea(screen), free) << "the strip is gone";
}

// Windows centred or moved by the program keep clear of the strip and inside
// the screen.
TEST(WindowPlacement, CentredAndMovedWindowsStayInThePlacementArea)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect free = screen->availableGeometry();
    auto strip = showStripAlongTheTop(free);
    const QRect area = PlacementArea(screen);
    ASSERT_GT(area.top(), strip->frameGeometry().bottom());

    enum Place { Centre, OverTheStrip, PastTheCorner };
    const struct
    {
        const char *name;
        QSize size;
        Place place;
        bool shownFirst;
        bool frameless;
    } rows[] = {
        {"centred", {300, 200}, Centre, true, false},
        {"centred before its first show", {300, 200}, Centre, false, false},
        {"centred without a frame", {359, 89}, Centre, false, true},
        {"centred, taller than the area", {300, 5000}, Centre, true, false},
        {"moved over the strip", {300, 200}, OverTheStrip, true, false},
        {"moved past the bottom right", {300, 200}, PastTheCorner, true, false},
    };
    for (const auto &row : rows) {
        QWidget w(nullptr, row.frameless ? Qt::Window | Qt::FramelessWindowHint : Qt::Window);
        w.resize(row.size);
        if (row.shownFirst)
            w.show();
        switch (row.place) {
        case Centre:
            CentreInPlacementArea(&w);
            break;
        case OverTheStrip:
            MoveInPlacementArea(&w, free.topLeft());
            break;
        case PastTheCorner:
            MoveInPlacementArea(&w, area.bottomRight());
            break;
        }
        w.show();
        // A platform that draws no frame leaves a framed window's title bar to come.
        QRect frame = w.frameGeometry();
        const int titleBar = w.style()->pixelMetric(QStyle::PM_TitleBarHeight);
        if (frame == w.geometry() && !row.frameless)
            frame.setTop(frame.top() - titleBar);
        if (row.size.height() < area.height())
            EXPECT_TRUE(area.contains(frame)) << row.name;
        else
            EXPECT_TRUE(area.contains(frame.topLeft())) << row.name;
        // A window centred before its frame is known is centred as well as
        // a title bar's guess allows.
        const int slack = row.shownFirst || row.frameless ? 1 : titleBar;
        if (row.place == Centre) {
            EXPECT_LE(std::abs(frame.center().x() - area.center().x()), slack) << row.name;
            if (row.size.height() < area.height())
                EXPECT_LE(std::abs(frame.center().y() - area.center().y()), slack) << row.name;
        }
    }
    strip.reset();
}
