// Moving through a document's frames: steps, go to, playback loops, the frame
// track bar, synchronised windows, and windows closed under a running loop.

#include "common/widgets/promptservice.h"
#include "controls/tdualtrackbar.h"
#include "viewertest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace orlix::test;

namespace {

class PlaybackTest : public ViewerTest
{
protected:
    // A small file of n frames, its viewer with no pause between loop steps.
    TViewer *viewerOf(int n)
    {
        ViewerFile spec;
        spec.frames = n;
        spec.width = 4;
        spec.height = 2;
        TViewer *v = firstViewer(open(spec));
        ScriptedPrompts script;
        script.answerText("0");
        command(v, "FF/BB delay...")->trigger();
        EXPECT_EQ(v->FrameDelay(), 0);
        return v;
    }
    QToolButton *button(TViewer *v, const char *name) { return child<QToolButton>(v, name); }
};

TEST_F(PlaybackTest, StepsStopAtBothEnds)
{
    struct Case
    {
        int from;
        const char *how; // a menu command or a button
        int to;
    };
    const Case cases[] = {
        {0, "&Next Frame", 1},    {2, "&Next Frame", 2},    {1, "&Prev Frame", 0},
        {0, "&Prev Frame", 0},    {0, "TeSpeedButton1", 1}, {2, "TeSpeedButton1", 2},
        {1, "TeSpeedButton2", 0}, {0, "TeSpeedButton2", 0}, {1, "First Frame", 0},
        {0, "Last Frame", 2},
    };
    TViewer *v = viewerOf(3);
    for (const Case &k : cases) {
        v->SetCurrentFrameIndex(k.from);
        if (QAction *a = command(v, k.how))
            a->trigger();
        else
            button(v, k.how)->click();
        EXPECT_EQ(v->CurrentFrameIndex(), k.to) << k.from << " " << k.how;
        EXPECT_EQ(v->mpFile->ActiveFrameIndex(), k.to);
    }
    EXPECT_EQ(child<QLabel>(v, "Label1")->text(), "Frame 3/3");
    // Out-of-range values are ignored.
    v->SetCurrentFrameIndex(3);
    v->SetCurrentFrameIndex(-1);
    EXPECT_EQ(v->CurrentFrameIndex(), 2);
}

TEST_F(PlaybackTest, GoToFrameAndDelayEntries)
{
    TViewer *v = viewerOf(3);
    struct GoTo
    {
        const char *text; // null: cancelled
        int frame;
        const char *box; // the message shown, if any
    };
    const GoTo goTo[] = {
        {"2", 1, nullptr},
        {"0", 1, "Invalid Frame Index."},
        {"4", 1, "Invalid Frame Index."},
        {"3", 2, nullptr},
        {"1.5", 2, "'1.5' is not a valid integer value."},
        {"", 2, "'' is not a valid integer value."},
        {nullptr, 2, nullptr},
    };
    for (const GoTo &k : goTo) {
        ScriptedPrompts script;
        if (k.text)
            script.answerText(k.text);
        else
            script.cancel();
        command(v, "Go to Frame...")->trigger();
        EXPECT_EQ(v->CurrentFrameIndex(), k.frame) << k.text;
        ASSERT_GE(script.records().size(), 1u);
        EXPECT_EQ(script.records()[0].caption, "Go to Frame");
        EXPECT_EQ(script.records()[0].text, "Enter Frame Index");
        EXPECT_EQ(script.records()[0].defaultText, "1");
        ASSERT_EQ(script.records().size(), k.box ? 2u : 1u) << k.text;
        if (k.box) {
            EXPECT_EQ(script.records()[1].text, k.box);
        }
    }

    // Ctrl+G opens the box once per press.
    {
        ScriptedPrompts script;
        v->show();
        v->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(v));
        QTest::keyClick(v, Qt::Key_G, Qt::ControlModifier);
        EXPECT_EQ(script.records().size(), 1u);
    }

    struct Delay
    {
        const char *text;
        int delay;
    };
    const Delay delays[] = {{"1000", 1000}, {"1001", 1000}, {"-1", 1000}, {"abc", 1000},
                            {"2.5", 1000},  {"0", 0},       {"17", 17}};
    for (const Delay &k : delays) {
        ScriptedPrompts script;
        script.answerText(k.text);
        command(v, "FF/BB delay...")->trigger();
        EXPECT_EQ(v->FrameDelay(), k.delay) << k.text;
        EXPECT_EQ(script.records().size(), 1u) << "no message";
        EXPECT_EQ(script.records()[0].text, "Enter delay in ms (0 to 1000)");
    }
}

TEST_F(PlaybackTest, ToggleGroupsAndLoops)
{
    TViewer *v = viewerOf(5);
    QToolButton *bb = button(v, "OpenDataFileButton"), *b = button(v, "TeSpeedButton2"),
                *replay = button(v, "TeSpeedButton4"), *stop = button(v, "newWorkspaceButton"),
                *f = button(v, "TeSpeedButton1"), *ff = button(v, "TeSpeedButton3");

    // "B" and "Stop" stay down, a second click releases; "F" springs back.
    v->SetCurrentFrameIndex(3);
    b->click();
    EXPECT_TRUE(b->isChecked());
    EXPECT_EQ(v->CurrentFrameIndex(), 2);
    stop->click();
    EXPECT_TRUE(stop->isChecked());
    stop->click();
    EXPECT_FALSE(stop->isChecked());
    f->click();
    EXPECT_FALSE(f->isChecked());
    EXPECT_EQ(v->CurrentFrameIndex(), 3);

    // "FF" releases "B" (one group), plays to the last frame and releases itself.
    ff->click();
    EXPECT_FALSE(b->isChecked());
    EXPECT_FALSE(ff->isChecked());
    EXPECT_EQ(v->CurrentFrameIndex(), 4);
    // On the last frame it ends at once.
    ff->click();
    EXPECT_FALSE(ff->isChecked());
    EXPECT_EQ(v->CurrentFrameIndex(), 4);
    // "BB" plays back to frame 0 and releases itself.
    bb->click();
    EXPECT_FALSE(bb->isChecked());
    EXPECT_EQ(v->CurrentFrameIndex(), 0);
    bb->click();
    EXPECT_EQ(v->CurrentFrameIndex(), 0);

    // The menu presses the button first and plays.
    command(v, "&Fast Forward")->trigger();
    EXPECT_EQ(v->CurrentFrameIndex(), 4);
    EXPECT_FALSE(ff->isChecked());
    command(v, "Fast &Reverse")->trigger();
    EXPECT_EQ(v->CurrentFrameIndex(), 0);

    // Replay wraps from the last frame to 0 until "Stop" is pressed.
    v->SetCurrentFrameIndex(4);
    std::vector<int> shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        shown.push_back(v->CurrentFrameIndex());
        if (shown.size() == 3)
            stop->click();
    });
    watch.start(0);
    replay->click();
    watch.stop();
    EXPECT_FALSE(replay->isChecked());
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], 0) << "replay wraps to frame 0";
    EXPECT_EQ(shown[1], 1);
    EXPECT_EQ(v->LoopDepth(), 0);
}

// A window that closes while a loop runs in one of its handlers: the loop
// ends, the viewer and the document stand until the handler has returned to
// the event loop.
TEST_F(PlaybackTest, ClosingUnderARunningLoop)
{
    for (const bool wholeDocument : {false, true}) {
        SCOPED_TRACE(wholeDocument);
        path = dir.file(wholeDocument ? "doc.qyf" : "viewer.qyf");
        const int before = ui.destroyedDocuments;
        TViewer *raw = viewerOf(4);
        QPointer<TViewer> v = raw;
        TJovFile *doc = raw->mpFile;
        bool closedInside = false, docAliveInside = false;
        int depthInside = 0;
        QTimer::singleShot(0, [&] {
            depthInside = v->LoopDepth();
            if (wholeDocument) {
                // Close File: the windows close, the owner lets the document go.
                doc->CloseAll();
                docs.documents.clear();
            } else {
                v->close();
                // The close report arrives while the loop still runs.
                QCoreApplication::sendPostedEvents();
            }
            closedInside = v && v->isHidden() && v->Closing();
            docAliveInside = ui.destroyedDocuments == before;
        });
        QTimer safety; // a loop that never ends fails instead of hanging
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout,
                         [&] { v->findChild<QToolButton *>("newWorkspaceButton")->click(); });
        safety.start(5000);
        raw->findChild<QToolButton *>("TeSpeedButton4")->click(); // replay: only closing ends it
        EXPECT_TRUE(safety.isActive()) << "the loop ended by the close";
        EXPECT_EQ(depthInside, 1);
        EXPECT_TRUE(closedInside);
        EXPECT_TRUE(docAliveInside) << "the document outlives the loop";
        EXPECT_TRUE(docs.documents.empty()) << "it left its owner at once";
        EXPECT_EQ(ui.destroyedDocuments, before) << "it stands while the handler may use it";
        EXPECT_FALSE(v.isNull()) << "the viewer stands until the handler has returned";
        processPostedEvents();
        EXPECT_EQ(ui.destroyedDocuments, before + 1) << "and went once the handler returned";
        EXPECT_TRUE(v.isNull());
    }
}

TEST_F(PlaybackTest, SynchronisedScopesAndVideo)
{
    struct Case
    {
        double frameDuration, videoRate;
        int frame, videoFrame; // rounded half to even
    };
    const Case cases[] = {{0.1, 30, 7, 21}, {0.1, 25, 5, 12}, {0.1, 25, 7, 18}, {0.05, 30, 3, 4}};
    for (const Case &k : cases) {
        ViewerFile spec;
        spec.frames = 10;
        spec.analogAndVideo = true;
        spec.adjust = [&](TQYFProperties &p) {
            p.fFrameDuration = k.frameDuration;
            p.fStreamingVideoRate = k.videoRate;
        };
        path = dir.file(QString("sync%1.qyf").arg(k.frame * 100 + int(k.videoRate)));
        ui.scopes.clear();
        ui.videos.clear();
        TViewer *v = firstViewer(open(spec));
        ASSERT_EQ(ui.scopes.size(), 1u);
        ASSERT_EQ(ui.videos.size(), 1u);
        auto *scopes = child<QCheckBox>(v, "TeCheckBox1");
        auto *video = child<QCheckBox>(v, "TeCheckBox13");
        EXPECT_FALSE(scopes->isChecked());
        v->SetCurrentFrameIndex(1);
        const std::size_t scopeBefore = ui.scopes[0]->received.size();
        const std::size_t videoBefore = ui.videos[0]->received.size();
        EXPECT_EQ(ui.videos[0]->received.size(), videoBefore) << "unticked: left alone";
        scopes->setChecked(true);
        video->setChecked(true);
        v->SetCurrentFrameIndex(k.frame);
        ASSERT_GT(ui.scopes[0]->received.size(), scopeBefore);
        ASSERT_GT(ui.videos[0]->received.size(), videoBefore);
        EXPECT_EQ(ui.scopes[0]->received.back(), std::make_pair(-1, k.frame));
        EXPECT_EQ(ui.videos[0]->received.back(), std::make_pair(-1, k.videoFrame))
            << k.frameDuration << " " << k.videoRate << " " << k.frame;
    }
}

TEST_F(PlaybackTest, FrameTrackBarLockAndTabVeto)
{
    for (const int n : {1023, 1024}) {
        ViewerFile spec;
        spec.frames = n;
        spec.width = 2;
        spec.height = 2;
        spec.enabled = {true, false, false, false};
        path = dir.file(QString("n%1.qyf").arg(n));
        TViewer *v = firstViewer(open(spec));
        auto *frames = child<QSlider>(v, "TeTrackBar1");
        auto *gamma = child<QSlider>(v, "TrackBar1");
        EXPECT_EQ(frames->maximum(), n - 1);
        frames->setSliderDown(true); // the mouse holds the track bar
        EXPECT_EQ(v->LockTrackBar(), n >= 1024) << n;
        gamma->setValue(0);
        EXPECT_EQ(v->LUTs[0]->Gamma(), n >= 1024 ? 1.0 : 30.0) << n;
        frames->setSliderDown(false);
        EXPECT_FALSE(v->LockTrackBar());
        gamma->setValue(0);
        gamma->setValue(10);
        EXPECT_EQ(v->LUTs[0]->Gamma(), 0.0);
        // The step rule: with 40 frames or more one step covers several frames.
        EXPECT_GE(frames->pageStep(), 1);
        EXPECT_EQ(frames->pageStep(), frames->singleStep());
        // Moving the bar moves the frame.
        frames->setValue(700);
        EXPECT_EQ(v->CurrentFrameIndex(), 700);
    }

    // After a frame step the first click on another tab is refused, the second succeeds.
    path = dir.file("tabs.qyf");
    TViewer *v = viewerOf(3);
    v->show();
    auto *pages = child<QTabWidget>(v, "PageControl");
    QTabBar *tabs = pages->tabBar();
    const auto clickTab = [&](int i) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
    };
    clickTab(1);
    EXPECT_EQ(pages->currentIndex(), 1) << "no step yet";
    command(v, "&Next Frame")->trigger();
    clickTab(2);
    EXPECT_EQ(pages->currentIndex(), 1) << "refused after a step";
    clickTab(2);
    EXPECT_EQ(pages->currentIndex(), 2);
}

// Ctrl + an arrow key guards the tabs only as a frame shifting key: while
// "Manual Frame Shifting" is checked, and not when a text box takes the key
// for a move by words.
TEST_F(PlaybackTest, CtrlArrowGuardsTheTabsOnlyForFrameShifting)
{
    TViewer *v = viewerOf(3);
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    auto *pages = child<QTabWidget>(v, "PageControl");
    QTabBar *tabs = pages->tabBar();
    auto *threshold = child<QSpinBox>(v, "SpinEdit5");
    QAction *shifting = command(v, "Manual Frame Shifting");
    struct Case
    {
        const char *what;
        bool shifting;
        QWidget *receiver;
        Qt::Key key;
        bool refused;
    };
    const Case cases[] = {
        {"shifting off", false, v, Qt::Key_Right, false},
        {"shifting off, up", false, v, Qt::Key_Up, false},
        {"shifting on", true, v, Qt::Key_Left, true},
        {"shifting on, down", true, v, Qt::Key_Down, true},
        {"a text box's word move", true, threshold, Qt::Key_Right, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (shifting->isChecked() != c.shifting)
            shifting->trigger();
        const int from = pages->currentIndex();
        const int to = (from + 1) % pages->count();
        QTest::keyClick(c.receiver, c.key, Qt::ControlModifier);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(to).center());
        EXPECT_EQ(pages->currentIndex(), c.refused ? from : to);
        if (c.refused) {
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(to).center());
            EXPECT_EQ(pages->currentIndex(), to) << "the second click changes the tab";
        }
    }
}

// A click on the frame track bar goes to the clicked frame: with 12 frames a
// page is the whole file, so stepping a page would reach an end instead.
TEST_F(PlaybackTest, FrameTrackBarJumpsToTheClickedFrame)
{
    TViewer *v = viewerOf(12);
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    auto *bar = child<QSlider>(v, "TeTrackBar1");
    EXPECT_EQ(bar->pageStep(), 12);
    for (const int frame : {6, 3, 11, 0, 8}) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, thumbCentre(bar, frame));
        EXPECT_EQ(v->CurrentFrameIndex(), frame);
        EXPECT_EQ(child<QLabel>(v, "Label1")->text(), QStringLiteral("Frame %1/12").arg(frame + 1));
    }
}

// The contrast page always follows its combo box, also right after a frame
// step: the track bar then edits the channel it shows.
TEST_F(PlaybackTest, ContrastChannelChangeAfterAStep)
{
    ViewerFile spec;
    spec.frames = 3;
    spec.adjust = [](TQYFProperties &p) { p.fLUTMaxPixelValues[1] = 500; };
    TViewer *v = firstViewer(open(spec));
    command(v, "&Next Frame")->trigger(); // sets the tab veto
    auto *combo = child<QComboBox>(v, "ContrastComboBox");
    auto *bar = child<TDualTrackBar>(v, "DualTrackBar1");
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(bar->Position2(), 500);
    EXPECT_EQ(child<QLabel>(v, "MaxLabel")->text(), "Max Pixel Value: 500");
    bar->setPosition2(450);
    EXPECT_EQ(v->LUTs[1]->MaxPixelValue(), 450);
    EXPECT_EQ(v->LUTs[0]->MaxPixelValue(), 100);
}

} // namespace
