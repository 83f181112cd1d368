// The progress window's texts and Cancel, and one long operation at a time.

#include "common/widgets/promptservice.h"
#include "viewer/tprogressform.h"
#include "viewertest.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace orlix::test;

namespace {

// The window's pacing follows a clock that only the test moves.
class ProgressTest : public ViewerTest
{
protected:
    ProgressTest()
    {
        SetProgressForm(&form);
        TProgressForm::SetClock([this] { return now; });
    }
    ~ProgressTest() override
    {
        TProgressForm::SetClock(nullptr);
        SetProgressForm(nullptr);
    }
    QString count() const { return form.findChild<QLabel *>("Label2")->text(); }
    int bar() const { return form.findChild<QProgressBar *>("ProgressBar1")->value(); }
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    TProgressForm form;
};

TEST_F(ProgressTest, CountTextsAndTheBar)
{
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_GE(form.width(), 359);
    EXPECT_GE(form.height(), 89);
    EXPECT_EQ(form.findChild<QLabel *>("Label1")->text(), "Processing frame:");
    EXPECT_EQ(form.findChild<QPushButton *>("Button1")->text(), "Cancel");

    form.InitProgress(10);
    EXPECT_EQ(count(), "0");
    form.SetCurrentCount(3);
    EXPECT_EQ(count(), "3/10");
    EXPECT_EQ(bar(), 3);
    form.SetFilename("/data/run_001.TIF");
    form.SetCurrentCount(3);
    EXPECT_EQ(count(), "3/10 in run_001.TIF");
    form.SetMaxCount(20);
    EXPECT_EQ(count(), "3/10 in run_001.TIF") << "the total shows at the next count";
    form.SetCurrentCount(4);
    EXPECT_EQ(count(), "4/20 in run_001.TIF");
    form.InitProgress(8);
    EXPECT_EQ(count(), "0");
    EXPECT_EQ(bar(), 4) << "the bar stays until the first count";
    form.SetCurrentCount(1);
    EXPECT_EQ(count(), "1/8") << "the name went with InitProgress";
    // A file's name shows as it is, never as markup.
    form.SetFilename("/data/<h1>big <a href=x>link.TIF");
    form.SetCurrentCount(2);
    EXPECT_EQ(count(), "2/8 in <h1>big <a href=x>link.TIF");
    EXPECT_EQ(form.findChild<QLabel *>("Label2")->textFormat(), Qt::PlainText);
}

// A step may be much shorter than a repaint: the count shows at its first and
// last value, after a new total or file name, and a few times a second; the
// queue is pumped at every showing and at least every pump interval.
TEST_F(ProgressTest, ShowsAFewTimesASecondAndPumpsOftenEnough)
{
    using std::chrono::milliseconds;
    int handled = 0;
    const auto post = [&] { QTimer::singleShot(0, &form, [&] { ++handled; }); };
    form.InitProgress(1000);
    const struct
    {
        milliseconds after; // since the run's first count
        int count;
        const char *shown;
        bool pumped;
    } rows[] = {
        {milliseconds(0), 1, "1/1000", true}, // the first count
        {TProgressForm::PumpEvery - milliseconds(1), 2, "1/1000", false},
        {TProgressForm::PumpEvery, 3, "1/1000", true},
        {TProgressForm::PumpEvery + milliseconds(1), 4, "1/1000", false},
        {TProgressForm::ShowEvery - milliseconds(1), 5, "1/1000", true},
        {TProgressForm::ShowEvery, 6, "6/1000", true},
        {TProgressForm::ShowEvery + milliseconds(1), 7, "6/1000", false},
        {TProgressForm::ShowEvery + milliseconds(2), 1000, "1000/1000", true}, // the last
    };
    const auto start = now;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.count);
        now = start + row.after;
        handled = 0;
        post();
        form.SetCurrentCount(row.count);
        EXPECT_EQ(count(), row.shown);
        EXPECT_EQ(handled, row.pumped ? 1 : 0);
        processPostedEvents();
    }
    // A new total or file name shows at the next count, whatever the time.
    form.SetMaxCount(50);
    form.SetCurrentCount(3);
    EXPECT_EQ(count(), "3/50");
    form.SetFilename("/data/b.TIF");
    form.SetCurrentCount(1);
    EXPECT_EQ(count(), "1/50 in b.TIF");
}

TEST_F(ProgressTest, CancelDuringACountAndOneRunAtATime)
{
    TJovFile *doc = open();
    int steps = 0;
    {
        TProgressRun run(doc);
        ASSERT_TRUE(run);
        EXPECT_EQ(TDocumentBusy::Count(*doc), 1) << "the run holds its document";
        IProgress &progress = run.Start(100);
        EXPECT_TRUE(form.isVisible());
        {
            // A second operation started from inside the first one's pump.
            ScriptedPrompts script;
            TProgressRun second(doc);
            EXPECT_FALSE(second);
            ASSERT_EQ(script.records().size(), 1u);
            EXPECT_EQ(script.records()[0].type, mtError);
            EXPECT_EQ(script.records()[0].text,
                      "Operation not possible.\r\nAnother operation is in progress.");
        }
        EXPECT_TRUE(form.isVisible()) << "the refused run left the window alone";
        // Steps of a millisecond: the queue is pumped at the first count,
        // then at the first count a pump interval later.
        const std::chrono::milliseconds step(1);
        for (int i = 0; i < 100 && !progress.Cancelled(); ++i) {
            ++steps;
            now += step;
            if (i == 4) // Cancel pressed during step 5
                QTimer::singleShot(0, form.findChild<QPushButton *>("Button1"),
                                   &QPushButton::click);
            progress.SetCurrentCount(i + 1);
        }
        EXPECT_TRUE(progress.Cancelled());
        EXPECT_EQ(count(), QStringLiteral("%1/100").arg(steps)) << "the count it stopped at";
    }
    EXPECT_EQ(steps, 1 + int(TProgressForm::PumpEvery / std::chrono::milliseconds(1)))
        << "Cancel is seen at the next pump, and the step in hand completes";
    EXPECT_FALSE(form.isVisible()) << "hidden when the run ends";
    EXPECT_EQ(TDocumentBusy::Count(*doc), 0);
    EXPECT_FALSE(TProgressRun::Running());

    TProgressRun again(doc);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again.Start(3).Cancelled()) << "a new run starts uncancelled";
}

} // namespace

namespace {

// The window has no frame of the window manager's: its own edge shows all
// round against a light background (a light palette, as "Brighter" gives).
TEST_F(ProgressTest, TheFramelessWindowShowsItsEdgeOnALightBackground)
{
    QPalette light = form.palette();
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::Light, Qt::white);
    form.setPalette(light);
    const QImage shot = form.grab().toImage();
    const int w = shot.width(), h = shot.height();
    const QPoint edge[] = {{w / 2, 0}, {w / 2, h - 1}, {0, h / 2}, {w - 1, h / 2}};
    for (const QPoint &at : edge)
        EXPECT_LT(qGray(shot.pixel(at)), 128) << at.x() << "," << at.y();
    EXPECT_EQ(qGray(shot.pixel(w / 2, 4)), 255) << "inside: the background";
}

} // namespace

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Runs an xdotool command on the window.
void xdotool(const QString &command, const QWidget &window, const QStringList &rest = {})
{
    const QStringList arguments = QStringList{command, QString::number(window.winId())} + rest;
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(tool.waitForFinished(10000)) << arguments.join(' ').toStdString();
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

// Minimised during a run, by a window manager under X (xdotool, as a task
// bar does) or by the window system elsewhere, the progress window comes back
// at once; minimised as the run ends, it shows normal and on top of the active
// window at the next run.
TEST_F(ProgressTest, MinimisedInOneRunTheNextShowsItNormalAndOnTop)
{
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    TJovFile *doc = open();
    // A window of a plain red over the whole screen, active: the progress
    // window must show over it.
    QWidget cover;
    QPalette red = cover.palette();
    red.setColor(QPalette::Window, Qt::red);
    cover.setPalette(red);
    cover.setAutoFillBackground(true);
    cover.setGeometry(cover.screen()->availableGeometry());
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    const auto shownNormal = [&] {
        return form.isVisible() && !form.isMinimized() &&
               form.windowHandle()->windowState() == Qt::WindowNoState &&
               form.windowHandle()->isExposed();
    };
    {
        TProgressRun run(doc);
        ASSERT_TRUE(run);
        run.Start(10);
        ASSERT_TRUE(QTest::qWaitFor(shownNormal, 5000));
        bool minimised = false;
        QObject::connect(form.windowHandle(), &QWindow::windowStateChanged, &form,
                         [&](Qt::WindowState state) { minimised |= state == Qt::WindowMinimized; });
        if (onX11())
            xdotool(QStringLiteral("windowminimize"), form);
        else
            form.setWindowState(Qt::WindowMinimized);
        EXPECT_TRUE(QTest::qWaitFor([&] { return minimised && shownNormal(); }, 10000))
            << "minimised " << minimised << ", now " << form.isMinimized();
        // Minimised again as the loop ends, before it could come back.
        form.setWindowState(Qt::WindowMinimized);
    }
    EXPECT_FALSE(form.isVisible());
    cover.activateWindow();
    cover.raise();
    {
        TProgressRun run(doc);
        ASSERT_TRUE(run);
        run.Start(10);
        EXPECT_TRUE(QTest::qWaitFor(shownNormal, 5000))
            << "minimised " << form.isMinimized() << ", exposed "
            << form.windowHandle()->isExposed();
        if (onX11()) {
            // In sight: on the screen, where the window is, no red of the cover.
            const QRect at = form.frameGeometry();
            const auto covered = [&] {
                const QImage shot = form.screen()->grabWindow(0).toImage().copy(at);
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x)
                        if (shot.pixel(x, y) == qRgb(255, 0, 0))
                            return true;
                return false;
            };
            EXPECT_TRUE(QTest::qWaitFor([&] { return !covered(); }, 5000));
            const QString out = qEnvironmentVariable("ORLIX_SCREENSHOT_DIR");
            if (!out.isEmpty())
                form.screen()->grabWindow(0).save(
                    QDir(out).filePath("progress_after_minimise.png"));
        }
    }
}

} // namespace
