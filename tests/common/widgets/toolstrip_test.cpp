#include "common/widgets/toolstrip.h"

#include "commandreach.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window with a strip over a page, as the program's windows have them.
struct StripWindow
{
    // With margins the window's layout leaves the strip less than the window's
    // width.
    explicit StripWindow(bool margins = false)
    {
        auto *column = new QVBoxLayout(&window);
        if (!margins)
            column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(strip);
        page->setMinimumSize(120, 80);
        column->addWidget(page, 1);
        for (const char *text : {"Open Data File", "File Properties", "New Viewer", "Close File"})
            strip->addAction(QString::fromLatin1(text));
        strip->addSeparator();
        check = new QCheckBox(QStringLiteral("Sync with Video"));
        checkAction = strip->addWidget(check);
        track = new QSlider(Qt::Horizontal);
        track->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        track->setMinimumWidth(40);
        strip->addWidget(track);
    }
    void resizeTo(QSize size)
    {
        window.resize(size);
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // The strip's controls that are hidden, cut or outside the window.
    QStringList unreachable() { return orlix::test::unreachableCommands(&window); }
    QWidget window;
    ToolStrip *strip = new ToolStrip;
    QWidget *page = new QWidget;
    QCheckBox *check = nullptr;
    QAction *checkAction = nullptr;
    QSlider *track = nullptr;
};

// From one row to as many as the narrowest window needs: every control stays
// whole inside the window, the rows push the page down instead of covering
// it, and the window's least height follows the rows.
TEST(ToolStrip, ControlsGoOnToFurtherRowsAsTheWindowNarrows)
{
    StripWindow w;
    w.window.show();
    QApplication::processEvents();
    const int oneRow = w.strip->sizeHint().height();
    int lastHeight = 0;
    for (const int width : {w.strip->sizeHint().width() + 50, w.strip->sizeHint().width() * 2 / 3,
                            w.strip->sizeHint().width() / 3, 10}) {
        w.resizeTo(QSize(width, 100));
        w.resizeTo(w.window.size().expandedTo(w.window.minimumSize()));
        EXPECT_TRUE(w.unreachable().isEmpty())
            << width << ": " << w.unreachable().join(QStringLiteral(", ")).toStdString();
        EXPECT_LE(w.strip->geometry().bottom(), w.page->geometry().top()) << width;
        EXPECT_GE(w.page->height(), 80) << width;
        EXPECT_EQ(w.strip->height(), w.strip->heightForWidth(w.strip->width())) << width;
        EXPECT_GE(w.strip->height(), lastHeight) << width;
        lastHeight = w.strip->height();
    }
    EXPECT_GE(lastHeight, 3 * oneRow);
    // Widened again, one row.
    w.resizeTo(QSize(w.strip->sizeHint().width() + 50, w.window.height()));
    EXPECT_EQ(w.strip->height(), oneRow);
    // The track bar takes what its row leaves.
    EXPECT_EQ(w.track->geometry().right(), w.strip->width() - 1 - 2);
}

// At every width from the window's least to a wide screen's, reached by
// narrowing and by widening, and at the least height the window has there,
// every control shows whole, with the window's layout around the strip
// giving it the window's width or less.
TEST(ToolStrip, EveryControlIsShownAtEveryWidthAtTheLeastHeight)
{
    for (const bool margins : {false, true}) {
        StripWindow w(margins);
        w.window.show();
        QApplication::processEvents();
        const int least = w.window.minimumWidth();
        const int wide = w.strip->sizeHint().width() + 100;
        QStringList faults = orlix::test::walkWidths(&w.window, wide, least);
        faults += orlix::test::walkWidths(&w.window, least, wide);
        EXPECT_TRUE(faults.isEmpty()) << (margins ? "with" : "without") << " margins:\n  "
                                      << faults.join(QStringLiteral("\n  ")).toStdString();
    }
}

// The action of a control shows and hides it, a removed action takes its
// control along, and an action's button triggers it.
TEST(ToolStrip, ActionsShowHideRemoveAndTrigger)
{
    StripWindow w;
    w.window.show();
    QApplication::processEvents();
    w.checkAction->setVisible(false);
    QApplication::processEvents();
    EXPECT_FALSE(w.check->isVisible());
    w.checkAction->setVisible(true);
    QApplication::processEvents();
    EXPECT_TRUE(w.check->isVisible());

    QAction *close = w.strip->actions()[3];
    int triggered = 0;
    QObject::connect(close, &QAction::triggered, [&triggered] { ++triggered; });
    auto *button = qobject_cast<QToolButton *>(w.strip->widgetForAction(close));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Close File"));
    button->click();
    EXPECT_EQ(triggered, 1);

    QPointer<QToolButton> gone = button;
    w.strip->removeAction(close);
    QApplication::processEvents();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(w.strip->widgetForAction(close), nullptr);
    EXPECT_TRUE(w.unreachable().isEmpty());
}

} // namespace
