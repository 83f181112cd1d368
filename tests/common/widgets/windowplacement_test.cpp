#include "common/errors.h"
#include "common/widgets/windowplacement.h"
#include "platform/settings/tregistryinifile.h"

#include "testsupport.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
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

namespace {
// The frame of a shown window; where the platform draws no frame, with the
// title bar a window manager adds.
QRect shownFrame(const QWidget &w)
{
    QRect frame = w.frameGeometry();
    if (frame == w.geometry() && !w.windowFlags().testFlag(Qt::FramelessWindowHint))
        frame.setTop(frame.top() - w.style()->pixelMetric(QStyle::PM_TitleBarHeight));
    return frame;
}

// A strip along the top of the primary screen, and the area below it.
class BelowTheStrip : public testing::Test
{
protected:
    void SetUp() override
    {
        screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        strip = showStripAlongTheTop(screen->availableGeometry());
        area = PlacementArea(screen);
    }
    QScreen *screen = nullptr;
    std::unique_ptr<QWidget> strip;
    QRect area;
};
} // namespace

// A dialog centres itself over its parent as it is shown; over the strip it
// would cover the strip's menus. Every dialog is shown below the strip
// instead, and at the same place each time it is shown again.
TEST_F(BelowTheStrip, DialogsShownOverTheStripOpenBelowIt)
{
    const struct
    {
        const char *name;
        std::function<QDialog *()> make;
    } rows[] = {{"a dialog of the strip", [&] { return new QDialog(strip.get()); }},
                {"a message box of the strip",
                 [&] {
                     return new QMessageBox(QMessageBox::Critical, "Error",
                                            "Operation not possible.", QMessageBox::Ok,
                                            strip.get());
                 }},
                {"an input box of the strip", [&] { return new QInputDialog(strip.get()); }},
                {"a dialog kept in the area", [&] {
                     auto *d = new QDialog(strip.get());
                     KeepInPlacementArea(d, QSize(300, 200));
                     return d;
                 }}};
    for (const auto &row : rows) {
        std::unique_ptr<QDialog> d(row.make());
        d->show();
        QApplication::processEvents();
        const QRect first = shownFrame(*d);
        EXPECT_TRUE(area.contains(first)) << row.name;
        d->hide();
        d->show();
        QApplication::processEvents();
        EXPECT_EQ(shownFrame(*d), first) << row.name << ", shown again";
    }
}

// A window kept centred is centred again at each show, at its size then.
TEST_F(BelowTheStrip, AWindowKeptCentredIsCentredAtEachShow)
{
    QDialog d(strip.get());
    KeepCentredInPlacementArea(&d, QSize(268, 291));
    const int slack = d.style()->pixelMetric(QStyle::PM_TitleBarHeight) / 2 + 1;
    for (const QSize size : {QSize(268, 291), QSize(420, 240)}) {
        d.resize(size);
        d.show();
        QApplication::processEvents();
        const QRect frame = shownFrame(d);
        EXPECT_TRUE(area.contains(frame)) << size.width();
        EXPECT_LE(std::abs(frame.center().x() - area.center().x()), slack) << size.width();
        EXPECT_LE(std::abs(frame.center().y() - area.center().y()), slack) << size.width();
        d.hide();
    }
}

// A strip that grows by a tool bar shown later: the area below it is kept
// clear of that height from the start.
TEST_F(BelowTheStrip, TheAreaKeepsClearOfTheHeightTheStripMayGrowTo)
{
    SetMainWindowStrip(strip.get(), strip->height() + 40);
    const QRect reserved = PlacementArea(screen);
    EXPECT_EQ(reserved.top(), area.top() + 40);
    strip->resize(strip->width(), strip->height() + 40);
    EXPECT_EQ(PlacementArea(screen), reserved) << "grown as foreseen";
}

// Windows placed one after another cascade down the area a step at a time.
TEST_F(BelowTheStrip, WindowsPlacedAfterAnotherCascade)
{
    QWidget a, b;
    for (QWidget *w : {&a, &b})
        w->resize(300, 200);
    a.show();
    b.show();
    PlaceAfter(&a, nullptr);
    PlaceAfter(&b, &a);
    QApplication::processEvents();
    EXPECT_EQ(shownFrame(a).topLeft(), area.topLeft());
    const int step = CascadeStep(&a);
    EXPECT_EQ(b.frameGeometry().topLeft() - a.frameGeometry().topLeft(), QPoint(step, step));
    // Placed after a window at the bottom right: back at the top left.
    a.move(area.bottomRight() - QPoint(320, 240));
    PlaceAfter(&b, &a);
    EXPECT_EQ(shownFrame(b).topLeft(), area.topLeft());
}
