#pragma once
// The mouse tests' fixture: a shown viewer at a zoom, the program's "Plot
// ROI" dialog answered from a script each time it shows, and frame pixels as
// points of the picture area.

#include "viewer/dialogs/tplotroidlg.h"
#include "viewer/roiplot/roiplotdata.h"
#include "viewertest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QProcess>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>

namespace orlix::test {

// Runs xdotool with args while the program handles its events; true when it succeeded.
inline bool xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForStarted(60000))
        return false;
    while (p.state() != QProcess::NotRunning)
        QTest::qWait(10);
    // xdotool's end waits until the server has made its events (it closes
    // its display with a round trip); one of ours then has them all here.
    QGuiApplication::sync();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Answers the dialog at each show: an answer fills it and says OK (true) or
// Cancel (false); a show without an answer is cancelled.
class PlotDialogScript : public QObject
{
public:
    explicit PlotDialogScript(TPlotROIDlg &dlg) : m_dlg(dlg) { dlg.installEventFilter(this); }
    ~PlotDialogScript() override { m_dlg.removeEventFilter(this); }

    void add(std::function<bool(TPlotROIDlg &)> answer) { m_answers.push_back(std::move(answer)); }
    // OK over frames from..to (1-based), plotting.
    void ok(int from, int to)
    {
        add([from, to](TPlotROIDlg &d) {
            d.CheckBox1->setChecked(false);
            d.SpinEdit1->setValue(from);
            d.SpinEdit2->setValue(to);
            return true;
        });
    }
    // OK with "Create ROI but do not plot" ticked.
    void createOnly()
    {
        add([](TPlotROIDlg &d) {
            d.CheckBox1->setChecked(true);
            return true;
        });
    }
    void cancel()
    {
        add([](TPlotROIDlg &) { return false; });
    }

    struct Shown
    {
        QStringList entries;
        int selected = -1;
        bool listEnabled = true;
        int toFrame = 0;
    };
    std::vector<Shown> shown;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::Show)
            return false;
        Shown s;
        for (int i = 0; i < m_dlg.ComboBox1->count(); ++i)
            s.entries << m_dlg.ComboBox1->itemText(i);
        s.selected = m_dlg.ComboBox1->currentIndex();
        s.listEnabled = m_dlg.ComboBox1->isEnabled();
        s.toFrame = m_dlg.SpinEdit2->value();
        shown.push_back(s);
        std::function<bool(TPlotROIDlg &)> answer;
        if (!m_answers.empty()) {
            answer = std::move(m_answers.front());
            m_answers.pop_front();
        }
        QTimer::singleShot(0, &m_dlg, [this, answer] {
            if (answer && answer(m_dlg))
                m_dlg.accept();
            else
                m_dlg.reject();
        });
        return false;
    }

private:
    TPlotROIDlg &m_dlg;
    std::deque<std::function<bool(TPlotROIDlg &)>> m_answers;
};

class MouseTest : public ViewerTest
{
protected:
    MouseTest() { SetPlotROIDlg(&dlg); }
    ~MouseTest() override
    {
        SetPlotROIDlg(nullptr);
        ROIPlots::SetPlotHandler({});
        ROIPlots::SetAreaStatsHandler({});
    }
    // The file's viewer, shown, at zoom 1 or 2.
    TViewer *shown(const ViewerFile &spec, int zoom)
    {
        TViewer *v = firstViewer(open(spec));
        if (!v)
            return nullptr;
        if (zoom == 2)
            v->IncreaseZoom();
        v->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(v));
        return v;
    }
    // Frame pixel (x, y) of channel c: the last window pixel of its block.
    static QPoint at(const TViewer *v, int c, int x, int y)
    {
        const int z = int(v->ZoomIndex());
        return QPoint(v->chRect[c].left + z * x + z - 1, v->chRect[c].top + z * y + z - 1);
    }
    static void drag(TViewer *v, QPoint from, std::vector<QPoint> via, QPoint to)
    {
        QWidget *area = v->PictureArea();
        QTest::mousePress(area, Qt::LeftButton, {}, from);
        for (const QPoint &p : via)
            QTest::mouseMove(area, p);
        QTest::mouseMove(area, to);
        QTest::mouseRelease(area, Qt::LeftButton, {}, to);
    }
    static void click(TViewer *v, QPoint p, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(v->PictureArea(), button, {}, p);
    }
    template <typename T> T *named(TViewer *v, const char *name) { return child<T>(v, name); }

    TPlotROIDlg dlg;
    PlotDialogScript script{dlg};
};

} // namespace orlix::test
