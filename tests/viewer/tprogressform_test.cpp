// The progress window's texts and Cancel, and one long operation at a time.

#include "common/widgets/promptservice.h"
#include "viewer/tprogressform.h"
#include "viewertest.h"

#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using namespace orlix::test;

namespace {

class ProgressTest : public ViewerTest
{
protected:
    ProgressTest() { SetProgressForm(&form); }
    ~ProgressTest() override { SetProgressForm(nullptr); }
    QString count() const { return form.findChild<QLabel *>("Label2")->text(); }
    int bar() const { return form.findChild<QProgressBar *>("ProgressBar1")->value(); }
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
        for (int i = 0; i < 100 && !progress.Cancelled(); ++i) {
            ++steps;
            if (i == 4) // Cancel pressed during step 5
                QTimer::singleShot(0, form.findChild<QPushButton *>("Button1"),
                                   &QPushButton::click);
            progress.SetCurrentCount(i + 1);
        }
        EXPECT_TRUE(progress.Cancelled());
        EXPECT_EQ(count(), "5/100");
    }
    EXPECT_EQ(steps, 5) << "the step during which Cancel was pressed completes";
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
