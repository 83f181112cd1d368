#include "controls/dualtrackglyphs.h"
#include "controls/tdualtrackbar.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The bar as the viewer's contrast page sets it up.
std::unique_ptr<TDualTrackBar> contrastTrackBar()
{
    auto bar = std::make_unique<TDualTrackBar>();
    bar->resize(252, 17);
    bar->setMin(-32);
    bar->setMax(2047);
    bar->setPageSize(103);
    bar->setPosition1(0);
    bar->setPosition2(2047);
    bar->setActiveCursor(1);
    return bar;
}

void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void drag(QWidget *w, QPoint from, QPoint to)
{
    sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

QRgb pixel(const QImage &image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

} // namespace

TEST(TDualTrackBar, CreatedWithItsDefaultSizeAndCursor)
{
    QObject cursor;
    TDualTrackBar bar(nullptr, &cursor);
    EXPECT_EQ(bar.size(), QSize(200, 17));
    EXPECT_EQ(bar.Cursor(), &cursor);
    EXPECT_EQ(bar.Max(), 65536);
    EXPECT_EQ(bar.Position2(), 10000);
    EXPECT_EQ(bar.ScreenPos2(), 30); // 10000 * 199 / 65536
}

TEST(TDualTrackBar, OnlyPositionSettersRaiseOnChange)
{
    auto bar = contrastTrackBar();
    int changes = 0;
    QObject::connect(bar.get(), &TDualTrackBar::OnChange, [&] { ++changes; });

    bar->setPosition1(100);
    bar->SetPositions(2, 1500);
    EXPECT_EQ(changes, 2);
    bar->setPosition1(100); // unchanged
    EXPECT_EQ(changes, 2);

    bar->setMax(1000); // pulls cursor 2 to the new maximum silently
    EXPECT_EQ(bar->Position2(), 1000);
    EXPECT_EQ(bar->PageSize(), 51);
    bar->setMin(200);
    EXPECT_EQ(bar->Position1(), 200);
    bar->setScreenPos2(10);
    EXPECT_EQ(bar->Position2(), bar->model().ScreenToValue(10));
    EXPECT_EQ(bar->ScreenPos2(), 10);
    bar->setActiveCursor(2);
    bar->SetParams(2047, -32, 5, 6);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(bar->Position1(), 5);
    EXPECT_EQ(bar->ActiveCursor(), 2);
}

TEST(TDualTrackBar, DragsEachCursorAndReportsMouseDownFirst)
{
    auto bar = contrastTrackBar();
    bar->setPosition1(500);  // x 64
    bar->setPosition2(1500); // x 185
    // The viewer locks its change handling on mouse down and unlocks on mouse up.
    bool locked = false;
    std::vector<QString> log;
    QObject::connect(bar.get(), &TDualTrackBar::OnMouseDown, [&] { locked = true; });
    QObject::connect(bar.get(), &TDualTrackBar::OnMouseUp, [&] { locked = false; });
    QObject::connect(bar.get(), &TDualTrackBar::OnChange, [&] {
        log.push_back(QStringLiteral("%1 %2 %3")
                          .arg(locked ? "locked" : "open")
                          .arg(bar->Position1())
                          .arg(bar->Position2()));
    });

    drag(bar.get(), QPoint(185, 8), QPoint(20, 8)); // cursor 2 to the left of cursor 1
    EXPECT_EQ(bar->ActiveCursor(), 2);
    EXPECT_EQ(bar->Position1(), 500);
    EXPECT_EQ(bar->Position2(), bar->model().ScreenToValue(20));
    EXPECT_FALSE(bar->model().Sliding());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log.back().startsWith("locked")) << log.back().toStdString();

    log.clear();
    drag(bar.get(), QPoint(60, 12), QPoint(400, 8)); // cursor 1 past the right end
    EXPECT_EQ(bar->ActiveCursor(), 1);
    EXPECT_EQ(bar->Position1(), 2047);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.front().section(' ', 0, 0), "locked");

    // Moving without a press changes nothing.
    sendMouse(bar.get(), QEvent::MouseMove, QPoint(100, 8), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(bar->Position1(), 2047);
    EXPECT_EQ(log.size(), 2u);
}

TEST(TDualTrackBar, RightClickAndKeysMoveTheActiveCursor)
{
    auto bar = contrastTrackBar();
    int changes = 0;
    QObject::connect(bar.get(), &TDualTrackBar::OnChange, [&] { ++changes; });
    bar->setActiveCursor(2);

    sendMouse(bar.get(), QEvent::MouseButtonPress, QPoint(3, 3), Qt::RightButton, Qt::RightButton);
    sendMouse(bar.get(), QEvent::MouseButtonRelease, QPoint(3, 3), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(bar->Position2(), 2047 - 103);
    EXPECT_EQ(changes, 1);

    QTest::keyClick(bar.get(), Qt::Key_End);
    EXPECT_EQ(bar->Position2(), -32);
    QTest::keyClick(bar.get(), Qt::Key_Left); // already at the minimum
    QTest::keyClick(bar.get(), Qt::Key_Home);
    EXPECT_EQ(bar->Position2(), 2047);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(bar->Position1(), 0);
}

TEST(TDualTrackBar, GlyphsAndMaskMatch)
{
    const QImage mask = DualTrackGlyph(u"HMASK");
    ASSERT_EQ(mask.size(), QSize(15, 15));
    EXPECT_TRUE(DualTrackGlyph(u"H3ACTIVE").isNull());
    // Transparent beside the tip, opaque at the tip and the top corners.
    EXPECT_EQ(pixel(mask, 0, 14), 0xFFFFFFu);
    EXPECT_EQ(pixel(mask, 14, 14), 0xFFFFFFu);
    EXPECT_EQ(pixel(mask, 7, 14), 0u);
    EXPECT_EQ(pixel(mask, 0, 0), 0u);
    for (const char16_t *name : {u"H1ACTIVE", u"H1INACTV", u"H2ACTIVE", u"H2INACTV"}) {
        const QImage glyph = DualTrackGlyph(name);
        ASSERT_EQ(glyph.size(), QSize(15, 15));
        // Black where the mask is white, so that OR onto the bar leaves it unchanged.
        for (int y = 0; y < 15; ++y) {
            for (int x = 0; x < 15; ++x) {
                if (pixel(mask, x, y) == 0xFFFFFF) {
                    ASSERT_EQ(pixel(glyph, x, y), 0u) << x << "," << y;
                }
            }
        }
        EXPECT_EQ(pixel(glyph, 3, 9), 0xC0C0C0u); // the face
    }
}

TEST(TDualTrackBar, RendersCursorsAtTheirPixelsActiveOnTop)
{
    auto bar = contrastTrackBar();
    bar->setPosition1(500);  // x 64
    bar->setPosition2(1500); // x 185
    QImage image = bar->grab().toImage();
    ASSERT_EQ(image.size(), QSize(252, 17));
    for (const int x : {64, 185}) {
        EXPECT_EQ(pixel(image, x, 15), 0u) << x;            // the black tip
        EXPECT_EQ(pixel(image, x - 4, 10), 0xC0C0C0u) << x; // the face
        EXPECT_EQ(pixel(image, x - 6, 15), 0xFFFFFFu) << x; // the bar beside the tip
        EXPECT_EQ(pixel(image, x, 0), 0xFFFFFFu) << x;      // the row above the cursor
    }
    EXPECT_EQ(pixel(image, 120, 8), 0xFFFFFFu);
    // The digits: "1" in red on the active cursor, "2" in dark grey on the other.
    EXPECT_EQ(pixel(image, 64, 4), 0xFF0000u);
    EXPECT_EQ(pixel(image, 184, 4), 0x808080u);

    // Overlapping cursors: the active one lies on top.
    bar->setPosition2(500);
    bar->setActiveCursor(2);
    image = bar->grab().toImage();
    EXPECT_EQ(pixel(image, 63, 4), 0xFF0000u); // the top-left of the red "2"
    EXPECT_EQ(pixel(image, 65, 5), 0xFF0000u);
    EXPECT_EQ(pixel(image, 63, 5), 0xC0C0C0u); // not the grey "1" below it

    // Disabled: the bar and the cursor faces become the checkerboard.
    bar->setEnabled(false);
    image = bar->grab().toImage();
    EXPECT_EQ(pixel(image, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(pixel(image, 1, 0), 0xC0C0C0u);
    const int left = 64 - 7, top = 1; // face pixels at glyph (3, 9) and (4, 9)
    EXPECT_NE(pixel(image, left + 3, top + 9), pixel(image, left + 4, top + 9));
}
