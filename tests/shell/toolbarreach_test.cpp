// Every command of every window's tool bar within reach at every size the
// window can take: each control shown whole inside the window at the size
// the program gives it, at its least size and at every width at the least
// height there (the same on an 800 x 600 screen and under a real window
// manager, see CMakeLists.txt), and at its least size no control covering
// another or cut short.

#include "common/widgets/toolstrip.h"
#include "common/widgets/windowplacement.h"
#include "scripting/widgets/tscriptwnd.h"
#include "shell/samplefile.h"
#include "shell/tcommandline.h"
#include "shell/tfilemngr.h"
#include "shell/tlabnotebook.h"
#include "shell/tmainform.h"
#include "shell/tshellwindows.h"
#include "viewer/fret/tfretwindow.h"
#include "viewer/image/tviewer.h"
#include "viewer/roiplot/roiplotdata.h"
#include "viewer/roiplot/troifrm.h"
#include "viewer/scope/tscope.h"
#include "viewer/video/tvideownd.h"

#include "commandreach.h"
#include "shellfixture.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <iostream>

namespace {

using namespace std::chrono_literals;

struct Window
{
    const char *name;
    std::function<QWidget *()> find;
};

class ToolBarReachTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        const QString path = m_dir.file("first.qyf");
        QString error;
        ASSERT_TRUE(SampleFile::Write(path, {64, 48, 3, 16, 12, 10}, error)) << error.toStdString();
        m_windows = std::make_unique<TShellWindows>(TCommandLine::parse({path}));
        m_windows->Show();
        settle();
        ASSERT_EQ(m_windows->fileMngr.fileList().Count(), 1);
        TJovFile *doc = m_windows->fileMngr.fileList().JovFiles(0);
        ASSERT_FALSE(viewersOf(doc).empty());
        TViewer *viewer = viewersOf(doc)[0];
        // The FRET window and a ROI plot as their viewer commands open them.
        for (QAction *a : viewer->findChildren<QAction *>())
            if (a->text() == QLatin1String("FRET Window..."))
                a->trigger();
        viewer->ROIList.AddRectangularROI(0, {4, 4, 12, 10}, 0xFF);
        ROIPlots::plotHandler()(ROIPlots::TimeCourse(*doc, viewer->ROIList, 0, 0,
                                                     doc->FrameCount() - 1, viewer->windowTitle()));
        m_windows->mainform.ScriptingIDEMenuItem->trigger();
        m_windows->mainform.ShowLabNotebook();
        settle();
    }
    void TearDown() override
    {
        if (m_windows) {
            m_windows->mainform.close();
            settle();
        }
        ShellTest::TearDown();
    }

    template <class T> static QWidget *shown()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<T *>(w) && w->isVisible())
                return w;
        return nullptr;
    }
    static std::vector<Window> windows()
    {
        return {
            {"main window", [] { return shown<TMainform>(); }},
            {"file manager", [] { return shown<TFileMngr>(); }},
            {"viewer", [] { return shown<TViewer>(); }},
            {"oscilloscope", [] { return shown<TScope>(); }},
            {"video window", [] { return shown<TVideoWnd>(); }},
            {"FRET window", [] { return shown<TFRETWindow>(); }},
            {"ROI plot", [] { return shown<TROIFrm>(); }},
            {"script window", [] { return shown<TScriptWnd>(); }},
            {"lab notebook", [] { return shown<TLabNotebook>(); }},
        };
    }

    // Resizes a window and waits until it has the size (a window manager
    // answers later) and its layout has settled.
    // (A window's least height follows its tool bars' rows, so a second
    // request may be needed once they have settled.)
    static void resizeTo(QWidget *w, QSize size)
    {
        for (int i = 0; i < 3; ++i) {
            w->resize(size);
            orlix::test::waitFor([&] { return w->size() == size.expandedTo(w->minimumSize()); },
                                 5s);
            settle();
            QTest::qWait(QGuiApplication::platformName() == QLatin1String("xcb") ? 200 : 0);
            settle();
            if (w->size() == size.expandedTo(w->minimumSize()))
                break;
        }
    }
    // Down to the least size; a tool bar whose rows grow there may raise it.
    static void toLeastSize(QWidget *w)
    {
        for (int i = 0; i < 3 && w->size() != w->minimumSize(); ++i)
            resizeTo(w, w->minimumSize());
    }

    // On a real X server the window is kept as a picture for a look
    // (ORLIX_SCREENSHOT_DIR, which CTest sets to the build folder).
    static void keepPicture(QWidget *w, const char *name, const char *size)
    {
        const QString dir = qEnvironmentVariable("ORLIX_SCREENSHOT_DIR");
        if (QGuiApplication::platformName() != QLatin1String("xcb") || dir.isEmpty())
            return;
        const QRect frame = w->frameGeometry();
        w->raise();
        w->activateWindow();
        QTest::qWait(300);
        QString file =
            QStringLiteral("toolbars_%1_%2.png").arg(QLatin1String(name), QLatin1String(size));
        file.replace(QLatin1Char(' '), QLatin1Char('_'));
        w->screen()
            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .save(QDir(dir).filePath(file));
    }

    static QStringList unreachable(QWidget *window)
    {
        return orlix::test::unreachableCommands(window);
    }

    std::unique_ptr<TShellWindows> m_windows;
};

TEST_F(ToolBarReachTest, EveryToolBarCommandIsShownAtTheGivenAndTheLeastSize)
{
    const QRect screen = m_windows->mainform.screen()->availableGeometry();
    // The script tool bar too, as a ready script engine shows it.
    m_windows->mainform.SetScriptingStatus(scsReady);
    settle();
    for (const Window &row : windows()) {
        QWidget *w = row.find();
        ASSERT_NE(w, nullptr) << row.name;
        keepPicture(w, row.name, "given");
        const QSize given = w->size();
        // Placed by the program, the whole frame is on the screen (under a
        // window manager, whose frame the program learns only once shown);
        // the strip alone keeps its title bar above the screen's top.
        EXPECT_TRUE(w == &m_windows->mainform || screen.contains(w->frameGeometry()))
            << row.name << ": frame " << w->frameGeometry().x() << "," << w->frameGeometry().y()
            << " " << w->frameGeometry().width() << " x " << w->frameGeometry().height();
        EXPECT_TRUE(unreachable(w).isEmpty())
            << row.name << " at " << w->width() << " x " << w->height() << ": "
            << unreachable(w).join(QStringLiteral(", ")).toStdString();
        toLeastSize(w);
        // The least size fits the screen's free area (below the strip).
        const QRect area = w == &m_windows->mainform ? screen : PlacementArea(w->screen());
        EXPECT_LE(w->frameGeometry().width(), area.width()) << row.name;
        EXPECT_LE(w->frameGeometry().height(), area.height()) << row.name;
        keepPicture(w, row.name, "least");
        EXPECT_TRUE(unreachable(w).isEmpty())
            << row.name << " at its least size " << w->width() << " x " << w->height() << ": "
            << unreachable(w).join(QStringLiteral(", ")).toStdString();
        // A strip made narrow and high would narrow the others' free area.
        resizeTo(w, given);
    }
}

// Dragged from a wide screen's width down to its least width and back, one
// pixel at a time and at the least height each width allows, every window
// with a tool bar shows each of its commands whole at every width (a layout's
// margins leave the tool bar less than the window's width, and the rows it
// needs there must all have room).
TEST_F(ToolBarReachTest, EveryToolBarCommandIsShownAtEveryWidth)
{
    m_windows->mainform.SetScriptingStatus(scsReady);
    settle();
    constexpr int kWide = 1600;
    int walked = 0;
    for (const Window &row : windows()) {
        QWidget *w = row.find();
        ASSERT_NE(w, nullptr) << row.name;
        if (w->findChildren<ToolStrip *>().isEmpty())
            continue;
        ++walked;
        const QSize given = w->size();
        const int least = w->minimumWidth();
        QElapsedTimer clock;
        clock.start();
        QStringList faults = orlix::test::walkWidths(w, kWide, least);
        faults += orlix::test::walkWidths(w, least, kWide);
        std::cout << row.name << ": " << 2 * (kWide - least + 1) << " widths from " << least
                  << " in " << clock.elapsed() << " ms" << std::endl;
        EXPECT_TRUE(faults.isEmpty())
            << row.name << " (" << faults.size() << " widths):\n  "
            << faults.mid(0, 40).join(QStringLiteral("\n  ")).toStdString();
        resizeTo(w, given);
    }
    EXPECT_EQ(walked, 7);
}

// The controls of a window that cover one another, stand partly outside the
// window or are narrower than their text.
QStringList crowded(QWidget *window)
{
    QStringList out;
    const auto name = [](const QWidget *w) {
        QString text;
        if (auto *l = qobject_cast<const QLabel *>(w))
            text = l->text();
        else if (auto *b = qobject_cast<const QAbstractButton *>(w))
            text = b->text();
        return QStringLiteral("%1 %2 \"%3\"")
            .arg(QLatin1String(w->metaObject()->className()), w->objectName(), text);
    };
    const auto isControl = [](const QWidget *w) {
        return qobject_cast<const QLabel *>(w) || qobject_cast<const QAbstractButton *>(w) ||
               qobject_cast<const QComboBox *>(w) || qobject_cast<const QLineEdit *>(w) ||
               qobject_cast<const QSlider *>(w) || qobject_cast<const QTabWidget *>(w) ||
               qobject_cast<const ToolStrip *>(w);
    };
    std::vector<QWidget *> controls;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || !isControl(w) || w->window() != window)
            continue;
        // Inside an item view or a scrolling page a control may lie out of view.
        bool scrolled = false;
        for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
            scrolled = scrolled || qobject_cast<QAbstractScrollArea *>(p);
        if (scrolled)
            continue;
        controls.push_back(w);
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!window->rect().contains(r))
            out << name(w) + QStringLiteral(" outside the window");
        else if (!w->parentWidget()->rect().contains(w->geometry()))
            out << name(w) + QStringLiteral(" cut by ") + name(w->parentWidget());
        if ((qobject_cast<QLabel *>(w) && !static_cast<QLabel *>(w)->text().isEmpty()) ||
            (qobject_cast<QAbstractButton *>(w) &&
             !static_cast<QAbstractButton *>(w)->text().isEmpty()))
            if (w->width() < w->minimumSizeHint().width())
                out << name(w) + QStringLiteral(" cut (%1 of %2)")
                                     .arg(w->width())
                                     .arg(w->minimumSizeHint().width());
    }
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            QWidget *a = controls[i], *b = controls[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            const QRect ra(a->mapTo(window, QPoint(0, 0)), a->size());
            const QRect rb(b->mapTo(window, QPoint(0, 0)), b->size());
            if (ra.intersects(rb))
                out << name(a) + QStringLiteral(" covers ") + name(b);
        }
    return out;
}

TEST_F(ToolBarReachTest, AtTheLeastSizeNoControlCoversAnotherOrIsCut)
{
    for (const Window &row : windows()) {
        QWidget *w = row.find();
        ASSERT_NE(w, nullptr) << row.name;
        toLeastSize(w);
        const QStringList faults = crowded(w);
        EXPECT_TRUE(faults.isEmpty())
            << row.name << " at " << w->width() << " x " << w->height() << ":\n  "
            << faults.join(QStringLiteral("\n  ")).toStdString();
    }
}

} // namespace
