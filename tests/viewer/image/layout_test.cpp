// The viewer's layout at the desktop's font: every caption fits its widget.

#include "common/widgets/windowplacement.h"
#include "controls/tdualtrackbar.h"
#include "tests/viewer/viewertest.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

using namespace orlix::test;

namespace {

// What a widget shows as its caption, empty for none.
QString captionOf(const QWidget *w)
{
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (const auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (const auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentText();
    if (const auto *s = qobject_cast<const QAbstractSpinBox *>(w))
        return s->text();
    return {};
}

// The visible widgets of v whose caption is cut, each with its widths.
QStringList clipped(TViewer *v)
{
    QStringList found;
    for (QWidget *w : v->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(v) || w->window() != v)
            continue;
        const QFontMetrics fm(w->font());
        if (const auto *g = qobject_cast<QGroupBox *>(w)) {
            if (fm.horizontalAdvance(g->title()) > g->width())
                found << "group " + g->title();
            continue;
        }
        const QString text = captionOf(w);
        if (text.isEmpty())
            continue;
        // The style's room for the text: the widget's width less what the
        // style adds around the text (indicator, frame, arrow, margins).
        const int advance = fm.horizontalAdvance(text);
        const int around = std::max(0, w->sizeHint().width() - advance);
        // A page that scrolls up and down only shows the whole caption.
        const int shown = std::min(w->width(), advance + around);
        for (QWidget *p = w->parentWidget(); p && p != v; p = p->parentWidget()) {
            const auto *area = qobject_cast<QAbstractScrollArea *>(p);
            if (!area || area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                continue;
            const int left = w->mapTo(area->viewport(), QPoint(0, 0)).x();
            if (left < 0 || left + shown > area->viewport()->width())
                found << QString("%1 \"%2\": %3 shown at %4 in a page %5 wide")
                             .arg(w->objectName(), text)
                             .arg(shown)
                             .arg(left)
                             .arg(area->viewport()->width());
        }
        if (advance > w->width() - around || w->height() < w->minimumSizeHint().height())
            found << QString("%1 \"%2\": text %3 + %4 in %5 x %6 (needs height %7)")
                         .arg(w->objectName(), text)
                         .arg(advance)
                         .arg(around)
                         .arg(w->width())
                         .arg(w->height())
                         .arg(w->minimumSizeHint().height());
    }
    return found;
}

TEST_F(ViewerTest, EveryCaptionFitsItsWidgetAtTheFont)
{
    const QFont original = QApplication::font();
    for (const int points : {0, 13}) { // the default font, and a larger desktop font
        SCOPED_TRACE(points);
        QFont font = original;
        if (points)
            font.setPointSize(points);
        QApplication::setFont(font);
        ViewerFile spec;
        spec.enabled = {true, true, false, false};
        spec.adjust = [](TQYFProperties &p) {
            p.fScanningChsName = {"Gradient", "Rings", "", ""};
            p.fLUTMaxPixelValues[0] = 2047;
        };
        path = dir.file(QString("font%1.qyf").arg(points));
        TViewer *v = firstViewer(open(spec));
        v->show();
        child<TDualTrackBar>(v, "DualTrackBar1")->setPosition1(-32);
        auto *pages = child<QTabWidget>(v, "PageControl");
        for (const bool least : {false, true}) { // as it opens, and at its least size
            if (least)
                v->resize(v->minimumSize());
            for (int i = 0; i < pages->count(); ++i) {
                pages->setCurrentIndex(i);
                QApplication::processEvents();
                const QStringList cut = clipped(v);
                EXPECT_TRUE(cut.isEmpty())
                    << (least ? "least size, " : "") << pages->tabText(i).toStdString() << ":\n"
                    << cut.join('\n').toStdString();
            }
        }
        EXPECT_EQ(child<QCheckBox>(v, "TeCheckBox5")->text(), "Imaging Ch 3");
        EXPECT_EQ(child<QCheckBox>(v, "TeCheckBox10")->text(), "Imaging Ch 4");
        // Every entry of the scheme list fits the list beside its swatch.
        auto *schemes = child<QComboBox>(v, "colorSchemeComboBox");
        const QFontMetrics fm(schemes->font());
        for (int i = 0; i < schemes->count(); ++i)
            EXPECT_LE(29 + fm.horizontalAdvance(schemes->itemText(i)),
                      schemes->view()->minimumWidth())
                << schemes->itemText(i).toStdString();
        delete v;
    }
    QApplication::setFont(original);
}

// The desktop's font grows while a viewer is open: the viewer's captions
// follow it, the tool panel's buttons widen with theirs.
TEST_F(ViewerTest, CaptionsFitAFontChangedWhileTheViewerIsOpen)
{
    const QFont original = QApplication::font();
    TViewer *v = firstViewer(open());
    v->show();
    QApplication::processEvents();
    const int panel = child<QWidget>(v, "ToolPanel")->width();
    QFont larger = original;
    larger.setPointSize(13);
    QApplication::setFont(larger);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_GT(child<QWidget>(v, "ToolPanel")->width(), panel);
    const QStringList cut = clipped(v);
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
    QApplication::setFont(original);
    QApplication::processEvents();
    EXPECT_EQ(child<QWidget>(v, "ToolPanel")->width(), panel);
}

// Zoomed beyond the screen, the viewer stays inside the screen's free area,
// its status bar in reach, and the picture scrolls.
TEST_F(ViewerTest, NeverLargerThanTheScreenThePictureScrolls)
{
    ViewerFile spec;
    spec.width = 256;
    spec.height = 160;
    spec.frames = 1;
    TViewer *v = firstViewer(open(spec));
    v->show();
    for (int i = 0; i < 8; ++i)
        v->IncreaseZoom();
    ASSERT_EQ(v->ZoomIndex(), 5);
    QApplication::processEvents();
    const QRect free = v->screen()->availableGeometry();
    EXPECT_TRUE(free.contains(v->frameGeometry()))
        << v->frameGeometry().width() << " x " << v->frameGeometry().height() << " on "
        << free.width() << " x " << free.height() << ", at least " << v->minimumSize().width()
        << " x " << v->minimumSize().height() << ", area at least "
        << child<QWidget>(v, "FrameScrollBox")->minimumSizeHint().width();
    const auto *status = child<QWidget>(v, "StatusBar");
    EXPECT_LE(status->geometry().bottom(), v->height() - 1);
    auto *area = child<QScrollArea>(v, "FrameScrollBox");
    EXPECT_EQ(area->widget()->size(), QSize(2 * 256 * 5 + 5, 160 * 5));
    EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    // Zoomed out the picture fits again.
    for (int i = 0; i < 8; ++i)
        v->DecreaseZoom();
    QApplication::processEvents();
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
}

// Zoomed to 3x and back, a viewer keeps clear of the main window's strip
// along the top of the screen, and inside the screen.
TEST_F(ViewerTest, ZoomedAndBackTheViewerKeepsClearOfTheMainWindow)
{
    QWidget strip;
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    strip.setGeometry(free.left(), free.top(), free.width(), 30);
    strip.show();
    SetMainWindowStrip(&strip);
    ViewerFile spec;
    spec.width = 256;
    spec.height = 160;
    spec.frames = 1;
    TViewer *v = firstViewer(open(spec));
    v->show();
    v->move(free.left() + 40, strip.frameGeometry().bottom() + 60);
    for (const int zoom : {2, 3, 2, 1}) {
        while (v->ZoomIndex() < zoom)
            v->IncreaseZoom();
        while (v->ZoomIndex() > zoom)
            v->DecreaseZoom();
        QApplication::processEvents();
        EXPECT_FALSE(v->frameGeometry().intersects(strip.frameGeometry())) << zoom;
        EXPECT_TRUE(free.contains(v->frameGeometry())) << zoom;
    }
    SetMainWindowStrip(nullptr);
}

} // namespace
