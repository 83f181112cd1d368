#include "controls/cursortrackbars.h"
#include "controls/tvertbtn.h"
#include "common/widgets/elidedlabel.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(VertTrackBar, ThumbRangeKeysAndMouse)
{
    TVertTrackBar bar;
    EXPECT_EQ(bar.size(), QSize(17, 150));
    EXPECT_EQ(bar.Min(), -2250);
    EXPECT_EQ(bar.Max(), 2250);
    bar.setMin(0);
    bar.setMax(149);
    for (int pos : {0, 40, 149}) {
        bar.setPosition(pos);
        EXPECT_EQ(bar.ThumbCentre(), 149 - pos);
    }
    QSignalSpy changes(&bar, &TVertTrackBar::OnChange);
    bar.setMax(2250);
    bar.setPosition(5000);
    EXPECT_EQ(bar.Position(), 2250);
    EXPECT_EQ(changes.count(), 1);
    QTest::keyClick(&bar, Qt::Key_End);
    EXPECT_EQ(bar.Position(), 0);
    QTest::keyClick(&bar, Qt::Key_Home);
    EXPECT_EQ(bar.Position(), 2250);
    QTest::keyClick(&bar, Qt::Key_PageDown);
    EXPECT_EQ(bar.Position(), 2050);
    QTest::keyClick(&bar, Qt::Key_Down);
    EXPECT_EQ(bar.Position(), 2049);
    bar.setMin(10);
    QTest::keyClick(&bar, Qt::Key_0);
    EXPECT_EQ(bar.Position(), 10);
    // A max below the position pulls it along, with an event.
    changes.clear();
    bar.setMax(5);
    EXPECT_EQ(bar.Position(), 5);
    EXPECT_EQ(changes.count(), 1);

    // A click beside the thumb steps a page towards it; a drag follows the mouse.
    bar.setMin(0);
    bar.setMax(149);
    bar.setPageSize(10);
    bar.setPosition(50);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(8, 5));
    EXPECT_EQ(bar.Position(), 60);
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(8, bar.ThumbCentre()));
    EXPECT_TRUE(bar.Sliding());
    QTest::mouseMove(&bar, QPoint(8, 20));
    EXPECT_EQ(bar.Position(), 128 /* MulDiv(150 - 20 - 7, 149, 143) */);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(8, 20));
    EXPECT_FALSE(bar.Sliding());
}

TEST(HorzTrackBar, UnlimitedPositionAndQuietParams)
{
    THorzTrackBar bar;
    EXPECT_EQ(bar.size(), QSize(200, 17));
    EXPECT_EQ(bar.Max(), 65536);
    EXPECT_EQ(bar.PageSize(), 3276);
    QSignalSpy changes(&bar, &THorzTrackBar::OnChange);
    bar.SetParams(100, 0, 50);
    EXPECT_EQ(bar.PageSize(), 5);
    EXPECT_EQ(bar.Position(), 50);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(bar.ScreenPos(), 100); // Round(50 x 199 / 100), halves to even
    bar.setMax(2250);
    bar.setPosition(5000);
    EXPECT_EQ(bar.Position(), 5000);
    EXPECT_FALSE(bar.CursorVisible());
    EXPECT_EQ(bar.ScreenPos(), 199);
    EXPECT_EQ(changes.count(), 1);
    // Keys go through the limits; 0 does nothing here.
    QTest::keyClick(&bar, Qt::Key_Home);
    EXPECT_EQ(bar.Position(), 2250);
    QTest::keyClick(&bar, Qt::Key_0);
    EXPECT_EQ(bar.Position(), 2250);
    QTest::keyClick(&bar, Qt::Key_PageUp);
    EXPECT_EQ(bar.Position(), 2250);
    QTest::keyClick(&bar, Qt::Key_Left);
    EXPECT_EQ(bar.Position(), 2249);
    // Writing the screen position moves without an event.
    changes.clear();
    bar.setScreenPos(-20);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(changes.count(), 0);
    // A new max below the position moves it quietly to the end.
    bar.setPosition(2000);
    changes.clear();
    bar.setMax(1000);
    EXPECT_EQ(bar.Position(), 1000);
    EXPECT_EQ(bar.PageSize(), 50);
    EXPECT_EQ(changes.count(), 0);
}

TEST(TrackBars, DisabledBarsAreDithered)
{
    TVertTrackBar v;
    THorzTrackBar h;
    for (QWidget *w : {static_cast<QWidget *>(&v), static_cast<QWidget *>(&h)}) {
        w->setEnabled(false);
        const QImage img = w->grab().toImage();
        // Two neighbouring pixels of the background differ.
        const QPoint at = w == &v ? QPoint(2, 140) : QPoint(190, 10);
        EXPECT_NE(img.pixel(at), img.pixel(at + QPoint(1, 0))) << w->metaObject()->className();
    }
}

TEST(VertBtn, TwoLinesSideBySideReadingUpwards)
{
    TVertBtn b;
    b.resize(60, 120);
    b.SetFirstLine("Ch 1");
    b.SetSecondLine("mV");
    b.SetOrientation(coVertical);
    const auto places = b.LinePlaces();
    ASSERT_EQ(places.size(), 2);
    EXPECT_EQ(places[0].text, QString("Ch 1"));
    EXPECT_LT(places[0].at.x(), places[1].at.x());
    const QFontMetrics fm([&] {
        QFont f = b.font();
        f.setWeight(QFont::Bold);
        return f;
    }());
    const int g = (60 - 2 * fm.height()) / 3;
    EXPECT_EQ(places[0].at.x(), g);
    EXPECT_EQ(places[1].at.x(), 2 * g + fm.height());
    EXPECT_EQ(places[1].at.y(), 120 - (120 - fm.horizontalAdvance("mV")) / 2);
    // One line across is centred.
    b.SetSecondLine("");
    b.SetOrientation(coHorizontal);
    ASSERT_EQ(b.LinePlaces().size(), 1);
    EXPECT_EQ(b.LinePlaces()[0].at.x(), (60 - fm.horizontalAdvance("Ch 1")) / 2);
    b.SetFirstLine("");
    EXPECT_TRUE(b.LinePlaces().isEmpty());
    // The turned text paints darker pixels in both columns.
    b.SetFirstLine("Ch 1");
    b.SetSecondLine("mV");
    b.SetOrientation(coVertical);
    const QImage img = b.grab().toImage();
    auto darkIn = [&](int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < img.height(); ++y)
                n += qGray(img.pixel(x, y)) < 100;
        return n;
    };
    EXPECT_GT(darkIn(g, g + fm.height()), 0);
    EXPECT_GT(darkIn(2 * g + fm.height(), 2 * g + 2 * fm.height()), 0);
}

// A channel's name comes from its file: at every size of the button, each
// line stays inside it, cut with an ellipsis where it is longer, and the
// tooltip then shows both lines whole.
TEST(VertBtn, LinesFromAFileStayInsideTheButtonAtEverySize)
{
    const QString names[] = {
        QStringLiteral("Ch 1"),
        QString(200, QLatin1Char('W')),
        QStringLiteral("Membrane potential of the patched cell, layer 2/3 & <b>bold</b>"),
        QStringLiteral("膜電位チャンネル一二三四五六七八九十"),
        QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                       "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"),
        QStringLiteral("פוטנציאל ממברנה של התא 🧠🧠🧠🧠🧠"),
        QStringLiteral("two\r\nlines\tand a tab"),
    };
    TVertBtn b;
    QFont bold = b.font();
    bold.setWeight(QFont::Bold);
    const QFontMetrics fm(bold);
    const QString ellipsis(QChar(0x2026));
    for (const TCaptionOrientation o : {coVertical, coHorizontal}) {
        b.SetOrientation(o);
        for (const QString &name : names) {
            for (const QString &unit : {QString(), QStringLiteral("mV")}) {
                SCOPED_TRACE(name.toStdString() + " / " + unit.toStdString() +
                             (o == coVertical ? " vertical" : " across"));
                b.SetFirstLine(name);
                b.SetSecondLine(unit);
                QStringList whole{name};
                if (!unit.isEmpty())
                    whole << unit;
                for (int room = 1; room <= 400; ++room) {
                    b.resize(o == coVertical ? QSize(60, room) : QSize(room, 60));
                    const auto places = b.LinePlaces();
                    ASSERT_EQ(places.size(), whole.size());
                    bool cut = false;
                    for (int k = 0; k < places.size(); ++k) {
                        const QString &shown = places[k].text;
                        const int w = fm.horizontalAdvance(shown);
                        ASSERT_LE(w, room) << "room " << room;
                        const int start = o == coVertical ? room - places[k].at.y()
                                                          : places[k].at.x();
                        ASSERT_GE(start, 0) << "room " << room;
                        ASSERT_LE(start + w, room) << "room " << room;
                        ASSERT_FALSE(shown.contains(QLatin1Char('\n')) ||
                                     shown.contains(QLatin1Char('\r')) ||
                                     shown.contains(QLatin1Char('\t')));
                        if (shown != OneLine(whole[k])) {
                            cut = true;
                            ASSERT_TRUE(shown.isEmpty() || shown.endsWith(ellipsis))
                                << "room " << room << ": " << shown.toStdString();
                        }
                    }
                    ASSERT_EQ(b.IsElided(), cut) << "room " << room;
                }
                // The tooltip shows the whole caption only where it is cut.
                b.show();
                for (int room : {30, 400}) {
                    b.resize(o == coVertical ? QSize(60, room) : QSize(room, 60));
                    QToolTip::hideText();
                    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
                    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), b.mapToGlobal(QPoint(5, 5)));
                    QApplication::sendEvent(&b, &help);
                    if (b.IsElided()) {
                        EXPECT_TRUE(QToolTip::isVisible()) << "room " << room;
                        const QString tip = QToolTip::text();
                        EXPECT_TRUE(tip.contains(name.left(20).toHtmlEscaped()) ||
                                    name.contains(QLatin1Char('\n')))
                            << tip.toStdString();
                        if (!unit.isEmpty())
                            EXPECT_TRUE(tip.contains(unit));
                    } else {
                        EXPECT_FALSE(QToolTip::isVisible()) << "room " << room;
                    }
                }
                b.hide();
            }
        }
    }
}

} // namespace
