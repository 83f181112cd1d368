// The behaviour-video window on generated files: set-up, picture, stepping,
// the playback loops, episodes, the document's fan-out, closing, and the
// bitmap, AVI and MATLAB exports read back by independent programs.

#include "tests/viewer/exporthelpers.h"
#include "tests/viewer/viewertest.h"

#include "common/widgets/promptservice.h"
#include "common/widgets/toolstrip.h"
#include "platform/octave/octaveserver.h"
#include "viewer/dialogs/taviooptdlg.h"
#include "viewer/frametrackbar.h"
#include "viewer/video/tvideownd.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <limits>

namespace orlix::test {
namespace {

// A 4 x 3 video of 6 frames beside a small XY movie.
ViewerFile videoFile(int frames = 6)
{
    ViewerFile spec;
    spec.videoWidth = 4;
    spec.videoHeight = 3;
    spec.videoFrames = frames;
    return spec;
}

// Fixture that writes a generated file, opens it as a document kept by the close receiver, and
// finds that document's video window.
class VideoWndTest : public testing::Test
{
protected:
    ~VideoWndTest() override
    {
        // Closed video windows stay hidden until their owner goes; here the test is the owner.
        std::vector<QPointer<QWidget>> windows;
        // Windows are gathered first behind QPointer because deleting one can delete others; a
        // pointer that has gone null makes the later delete do nothing.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TVideoWnd *>(w) || qobject_cast<TViewer *>(w))
                windows.emplace_back(w);
        for (const QPointer<QWidget> &w : windows)
            delete w.data();
        // Runs the events that the deletions posted before the fixture's own members go.
        processPostedEvents();
    }
    // Always writes to the current path, so a test that opens a second document changes path
    // first; the returned document is owned by docs.
    TJovFile *open(const ViewerFile &spec)
    {
        EXPECT_TRUE(writeViewerFile(path, spec));
        docs.documents.push_back(MakeJovFilePtr(TJovFile::CreateFromFile(path, ui)));
        EXPECT_TRUE(docs.documents.back()->OpenedOK());
        return docs.documents.back().get();
    }
    // Matches on Document(), so a window whose document has been let go is no longer found.
    TVideoWnd *videoOf(const TJovFile *doc)
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *v = qobject_cast<TVideoWnd *>(w); v && v->Document() == doc)
                return v;
        return nullptr;
    }
    TVideoWnd *video(const ViewerFile &spec = videoFile())
    {
        TVideoWnd *v = videoOf(open(spec));
        EXPECT_NE(v, nullptr);
        return v;
    }
    // Pixel (x, y) of the shown picture as one grey level (all three bytes equal).
    static int grey(const TVideoWnd *v, int x, int y)
    {
        // All three bytes must match, so a coloured pixel fails here rather than passing on its
        // red byte.
        const TColor c = pixel(v->FrameBitmap(), x, y);
        EXPECT_EQ(c & 0xFF, (c >> 8) & 0xFF);
        EXPECT_EQ(c & 0xFF, (c >> 16) & 0xFF);
        return int(c & 0xFF);
    }
    // Answers the text prompt with ms and asserts FrameDelay took it, so the playback loops can
    // run without waiting.
    static void setDelay(TVideoWnd *v, int ms)
    {
        ScriptedPrompts prompts;
        prompts.answerText(QString::number(ms));
        v->CustomItem8Click();
        ASSERT_EQ(v->FrameDelay(), ms);
    }
    // Scratch folder holding every written file; it outlives the windows the destructor deletes
    // because members go after the destructor body.
    ScratchDir dir;
    QString path = dir.file("video.qyf");
    TOrlixWindowFactory ui;
    // Holds the opened documents and counts the close notices they send back in received.
    CloseReceiver docs;
};

TEST(FrameTrackBar, StepKeepsTicksThreePixelsApart)
{
    struct Row
    {
        int frames, width, step;
    };
    // 39 or 40 frames over 624 pixels step by 1 and 10000 frames by 49; at 22, 23 or 0 pixels the
    // step is the whole frame count, at 26 pixels half of it.
    const Row rows[] = {{39, 624, 1},       {40, 624, 1},       {10000, 624, 49},
                        {1000, 624, 4},     {10000, 22, 10000}, {10000, 0, 10000},
                        {10000, 23, 10000}, {10000, 26, 5000}};
    for (const Row &r : rows)
        EXPECT_EQ(FrameTrackBarStep(r.frames, r.width), r.step) << r.frames << " " << r.width;
}

TEST_F(VideoWndTest, ASmallFrameLeavesRoomForEverySpeedButtonAndTheCaption)
{
    ViewerFile spec = videoFile();
    spec.videoWidth = 64;
    spec.videoHeight = 48;
    TVideoWnd *v = video(spec);
    ASSERT_NE(v, nullptr);
    v->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(v->PaintBox()->height(), 48);
    const auto *bar = v->findChild<ToolStrip *>(QStringLiteral("TeToolBar1"));
    ASSERT_NE(bar, nullptr);
    // Only buttons with a caption are checked, so separators and unlabeled buttons do not count.
    for (const QToolButton *b : bar->findChildren<QToolButton *>()) {
        if (!b->text().isEmpty()) {
            EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
        }
    }
    // The caption width is measured in the bold application font as the test's measure of the
    // title bar text.
    QFont title = QApplication::font();
    title.setBold(true);
    EXPECT_GT(v->width(), QFontMetrics(title).horizontalAdvance(v->windowTitle()));
}

TEST_F(VideoWndTest, OpensFittedToTheFrameWithItsCommandsAndFirstFrame)
{
    ViewerFile spec = videoFile();
    spec.videoWidth = 640;
    spec.videoHeight = 480;
    spec.videoRate = 29.97;
    TVideoWnd *v = video(spec);
    ASSERT_NE(v, nullptr);
    // Frame and rate labels show the first frame 1-based and the video rate with two decimals.
    EXPECT_EQ(v->windowTitle(), "video.qyf - Behavior Video 1");
    EXPECT_EQ(v->FrameLabel()->text(), "Frame 1/6");
    EXPECT_EQ(v->RateLabel()->text(), "29.97 fps");
    EXPECT_EQ(v->PaintBox()->size(), QSize(640, 480));
    EXPECT_EQ(v->width(), 640);
    // No gap and no overlap: the picture ends where the status panel above the window's bottom
    // edge begins.
    EXPECT_EQ(v->PaintBox()->geometry().bottom() + 1 + v->FrameLabel()->parentWidget()->height(),
              v->height())
        << "the frame fits exactly above the status panel";
    // The bar runs over 0-based frame indices, 0..5 for 6 frames.
    EXPECT_EQ(v->TrackBar()->maximum(), 5);
    // With a single episode the episode selector stays hidden.
    EXPECT_FALSE(v->EpisodeBox()->isVisible());
    QStringList video, exports;
    // The first menu's entries, with each separator written as "-".
    for (QAction *a : v->MenuBar()->actions()[0]->menu()->actions())
        video << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(video, QStringList({"Next Frame", "Prev Frame", "Go to Frame...", "-", "Fast Forward",
                                  "Stop", "Fast Reverse", "FF/BB Delay...", "-",
                                  "Send Screenshot to Lab Notebook", "Save Frame As Bitmap..."}));
    EXPECT_EQ(v->Command("Next Frame")->shortcut(), QKeySequence(Qt::Key_Right));
    EXPECT_EQ(v->Command("Prev Frame")->shortcut(), QKeySequence(Qt::Key_Left));
    EXPECT_EQ(v->Command("Go to Frame...")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    for (const char *c : {"Next Frame", "Fast Forward", "Save Frame As Bitmap...",
                          "Export as AVI file...", "FF/BB Delay..."})
        EXPECT_TRUE(v->Command(c)->isEnabled()) << c;
    // Outside the program: no notebook, no transfer dialog.
    for (const char *c : {"Send Screenshot to Lab Notebook", "Export to Matlab..."})
        EXPECT_FALSE(v->Command(c)->isEnabled()) << c;
    // Byte 40 e + 3 f + x + 2 y, grey, unscaled.
    EXPECT_EQ(grey(v, 0, 0), 0);
    // Frame 0, episode 0: 5 + 2 * 7 = 19.
    EXPECT_EQ(grey(v, 5, 7), 19);
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    // The painted widget must show the same grey as the bitmap, unscaled.
    const QImage shown = v->PaintBox()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(5, 7), QColor(19, 19, 19));
}

TEST_F(VideoWndTest, WithoutAVideoStreamShowsBlackAndZeroOfZero)
{
    // The properties announce a video, the file holds no stream for it.
    ViewerFile spec;
    spec.adjust = [](TQYFProperties &p) {
        p.fStreamingVideoEnabled = true;
        p.fStreamingVideoWidth = 4;
        p.fStreamingVideoHeight = 3;
    };
    TJovFile *doc = open(spec);
    // A window built by hand on the document, so its state comes only from InitVideoWnd.
    TVideoWnd v;
    v.InitVideoWnd(doc, 1);
    EXPECT_EQ(v.VideoFrameCount(), 0);
    EXPECT_EQ(v.FrameLabel()->text(), "0/0");
    EXPECT_EQ(v.FrameBitmap().pixelColor(0, 0), QColor(Qt::black));
    for (const char *c : {"Next Frame", "Prev Frame", "Go to Frame...", "Fast Forward", "Stop",
                          "Fast Reverse", "Save Frame As Bitmap...", "Export as AVI file..."})
        EXPECT_FALSE(v.Command(c)->isEnabled()) << c;
    // The delay setting does not need frames, so it stays enabled.
    EXPECT_TRUE(v.Command("FF/BB Delay...")->isEnabled());
    EXPECT_FALSE(v.TrackBar()->isEnabled());
    // Requests from a synchronised viewer store the index and read nothing.
    v.SetEpisodeAndFrameIndice(0, 3);
    EXPECT_EQ(v.FrameIndex(), 3);
    EXPECT_EQ(v.FrameLabel()->text(), "0/0");
}

TEST_F(VideoWndTest, GoToFrameSteppingAndOneStepPerArrowPress)
{
    TVideoWnd *v = video();
    struct GoTo
    {
        const char *text;
        int frame;
        const char *box;
    };
    // Input is 1-based: "6" goes to index 5, "2" to index 1, while "0", "7" and "x" raise an error
    // box and leave the index where it was.
    const GoTo goTo[] = {{"6", 5, nullptr},
                         {"0", 5, "Invalid Frame Index."},
                         {"7", 5, "Invalid Frame Index."},
                         {"2", 1, nullptr},
                         {"x", 1, "'x' is not a valid integer value."}};
    for (const GoTo &k : goTo) {
        ScriptedPrompts prompts;
        prompts.answerText(k.text);
        v->Command("Go to Frame...")->trigger();
        EXPECT_EQ(v->FrameIndex(), k.frame) << k.text;
        EXPECT_EQ(prompts.records()[0].caption, "Go to Frame");
        // One record for the question, and a second only when an error box followed it.
        ASSERT_EQ(prompts.records().size(), k.box ? 2u : 1u) << k.text;
        if (k.box) {
            EXPECT_EQ(prompts.records()[1].text, k.box);
            EXPECT_EQ(prompts.records()[1].type, mtError);
        }
    }
    EXPECT_EQ(v->FrameLabel()->text(), "Frame 2/6");
    // Frame index 1 has grey 3 * 1 at (0, 0).
    EXPECT_EQ(grey(v, 0, 0), 3);

    // The first press moves from 1 to 0, the second finds nothing before frame 0.
    v->PrevScreen1Click();
    v->PrevScreen1Click(); // at frame 0: nothing
    EXPECT_EQ(v->FrameIndex(), 0);
    v->SetFrameIndex(5);
    v->NextScreen1Click(); // at the last frame: nothing
    EXPECT_EQ(v->FrameIndex(), 5);
    // SetFrameIndex moves the bar along with the picture.
    EXPECT_EQ(v->TrackBar()->value(), 5);

    // A press and its release step once.
    v->SetFrameIndex(2);
    v->show();
    v->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v));
    // keyClick sends both the press and the release, and the window steps once per pair: 2 to 3,
    // then 3 to 2 to 1.
    QTest::keyClick(v, Qt::Key_Right);
    EXPECT_EQ(v->FrameIndex(), 3);
    QTest::keyClick(v, Qt::Key_Left);
    QTest::keyClick(v, Qt::Key_Left);
    EXPECT_EQ(v->FrameIndex(), 1);
}

TEST_F(VideoWndTest, DraggingTheTrackBarLoadsOnlyWhereItIsReleased)
{
    // With 100 frames the middle of the bar lies far from frame 0, so the jump is clearly seen.
    TVideoWnd *v = video(videoFile(100));
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    QSlider *bar = v->TrackBar();
    const int y = bar->height() / 2;
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, y));
    const int pressed = bar->value();
    EXPECT_GT(pressed, 20) << "the bar jumps to the click";
    EXPECT_EQ(v->FrameIndex(), 0) << "nothing loads while the button is down";
    // The move is built by hand so it carries the left button as held while the handle is dragged.
    QMouseEvent move(QEvent::MouseMove, QPointF(bar->width() - 5, y),
                     bar->mapToGlobal(QPointF(bar->width() - 5, y)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    EXPECT_GT(bar->value(), pressed);
    EXPECT_EQ(v->FrameIndex(), 0);
    EXPECT_EQ(v->FrameLabel()->text(), "Frame 1/100");
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() - 5, y));
    // The release loads the frame at the bar's final value, and the label shows it 1-based.
    EXPECT_EQ(v->FrameIndex(), bar->value());
    EXPECT_EQ(v->FrameLabel()->text(), QStringLiteral("Frame %1/100").arg(bar->value() + 1));
}

TEST_F(VideoWndTest, PlaybackLoopsStopAtTheEndsReplayWrapsAndStopReleases)
{
    TVideoWnd *v = video();
    // Delay 0 lets each loop run to its end inside the trigger call.
    setDelay(v, 0);
    // Fast Forward returns only when it reaches the last frame, with its button released.
    v->Command("Fast Forward")->trigger();
    EXPECT_EQ(v->FrameIndex(), 5);
    EXPECT_FALSE(v->FastForwardButton()->isChecked());
    v->Command("Fast Reverse")->trigger();
    EXPECT_EQ(v->FrameIndex(), 0);
    EXPECT_FALSE(v->FastReverseButton()->isChecked());

    // Replay runs until Stop; its frames wrap from the last to the first.
    std::vector<int> seen;
    // A zero-interval timer fires while the replay loop processes events, sampling the frame
    // index; after 15 samples it clicks newWorkspaceButton, after which the replay click returns.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, v, [&] {
        seen.push_back(v->FrameIndex());
        if (seen.size() == 15)
            QTest::mouseClick(v->findChild<QToolButton *>("newWorkspaceButton"), Qt::LeftButton);
    });
    watch.start(0);
    v->SetFrameIndex(3);
    // The click returns only when the replay loop has ended.
    QTest::mouseClick(v->ReplayButton(), Qt::LeftButton);
    watch.stop();
    EXPECT_FALSE(v->ReplayButton()->isChecked());
    ASSERT_GE(seen.size(), 15u);
    bool wrapped = false;
    for (std::size_t i = 1; i < seen.size(); ++i) {
        // Between samples the index may stay or move one frame on, with 5 to 0 as the only wrap; a
        // skip or a step back fails.
        EXPECT_TRUE(seen[i] == seen[i - 1] || seen[i] == (seen[i - 1] + 1) % 6)
            << seen[i - 1] << " -> " << seen[i];
        wrapped = wrapped || (seen[i - 1] == 5 && seen[i] == 0);
    }
    EXPECT_TRUE(wrapped);
}

TEST_F(VideoWndTest, ClosingDuringFastForwardEndsTheLoopAndLeavesTheDocumentAlone)
{
    // One pass closes only the window, the other the whole document; each pass writes its own file
    // so the documents stay apart.
    for (const bool closeDocument : {false, true}) {
        path = dir.file(closeDocument ? "doc.qyf" : "wnd.qyf");
        TJovFile *doc = open(videoFile(400));
        TVideoWnd *v = videoOf(doc);
        ASSERT_NE(v, nullptr);
        const QPointer<TVideoWnd> alive(v);
        setDelay(v, 0);
        // The zero-delay shot fires from inside the Fast Forward loop, well before its 400 frames
        // run out.
        QTimer::singleShot(0, v, [&] {
            if (closeDocument)
                doc->CloseAll();
            else
                v->close();
        });
        v->Command("Fast Forward")->trigger();
        // The loop ends at the close: the window is marked closing, its button stays checked and
        // it has let go of its document.
        EXPECT_TRUE(v->Closing());
        EXPECT_LT(v->FrameIndex(), 399) << "the loop ended at the close";
        EXPECT_TRUE(v->FastForwardButton()->isChecked()) << "a closing window's button stays";
        EXPECT_EQ(v->Document(), nullptr);
        // After the posted events run, the window is hidden but still exists, and later calls on
        // it must not touch the gone document.
        processPostedEvents();
        ASSERT_FALSE(alive.isNull()) << "hidden, not destroyed";
        EXPECT_FALSE(v->isVisible());
        // Requests that still arrive read nothing.
        v->SetEpisodeAndFrameIndice(0, 1);
        v->NextScreen1Click();
        // Closing only the window removes it from the document while the document keeps its one
        // viewer.
        if (!closeDocument) {
            EXPECT_EQ(doc->StreamingVideoWndCount(), 0);
            EXPECT_EQ(doc->ViewerCount(), 1);
        }
    }
    EXPECT_EQ(docs.received, 1) << "a document closing its windows hears nothing back";
}

TEST_F(VideoWndTest, FollowsTheDocumentsEpisodesAndItsSynchronisedViewer)
{
    ViewerFile spec = videoFile();
    // Two episodes make the selector show and fill with one entry per episode.
    spec.episodes = 2;
    TJovFile *doc = open(spec);
    TVideoWnd *v = videoOf(doc);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->EpisodeBox()->isEnabled());
    EXPECT_EQ(v->EpisodeBox()->count(), 2);
    EXPECT_EQ(v->EpisodeBox()->itemText(1), "Episode 2");

    // The document moves the window (a viewer with "Sync with Video").
    doc->SetVideoFrame(0, 4);
    EXPECT_EQ(v->FrameIndex(), 4);
    EXPECT_EQ(v->TrackBar()->value(), 4);
    EXPECT_EQ(grey(v, 0, 0), 12);
    // Index 9 is stored but no frame 9 exists, so picture, bar and label stay on frame 4, shown as
    // 5/6.
    doc->SetVideoFrame(0, 9); // out of range: the picture stays, the index is kept
    EXPECT_EQ(v->FrameIndex(), 9);
    EXPECT_EQ(grey(v, 0, 0), 12);
    EXPECT_EQ(v->FrameLabel()->text(), "Frame 5/6");

    // Another episode from the viewers: frame 0 of episode 2 (7 video frames).
    doc->SetEpisode(1);
    doc->ClientsSetEpisode(1);
    EXPECT_EQ(v->CurrentEpisodeIndex(), 1);
    EXPECT_EQ(v->FrameIndex(), 0);
    EXPECT_EQ(v->TrackBar()->maximum(), 6);
    EXPECT_EQ(grey(v, 0, 0), 40);

    // The window's own selector moves the document.
    v->EpisodeBox()->setCurrentIndex(0);
    EXPECT_EQ(doc->CurrentEpisodeIndex(), 0);
    EXPECT_EQ(v->TrackBar()->maximum(), 5);
    EXPECT_EQ(v->FrameLabel()->text(), "Frame 1/6");
    EXPECT_EQ(grey(v, 1, 1), 3);
}

TEST_F(VideoWndTest, SavesTheFrameAsABitmapThatImageMagickReads)
{
    TVideoWnd *v = video();
    v->SetFrameIndex(2);
    ScriptedPrompts prompts;
    // The answer carries no extension; the file is written with .BMP added, which convert then
    // reads.
    prompts.answerFile(dir.file("shot"));
    v->Command("Save Frame As Bitmap...")->trigger();
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].caption, "Save Frame as Bitmap");
    // The proposed name comes from the document's file name with .BMP.
    EXPECT_EQ(prompts.records()[0].defaultText, dir.file("video.BMP"));
    // ImageMagick reports width, height and the red and blue bytes of pixel (3, 2).
    const auto r =
        runProgram("convert", {dir.file("shot.BMP"), "-format",
                               "%w %h %[fx:int(255*p{3,2}.r)] %[fx:int(255*p{3,2}.b)]", "info:"});
    // Byte 6 + 3 + 4 at (3, 2) of frame 2.
    EXPECT_EQ(r.out.trimmed(), "4 3 13 13") << r.err.toStdString();

    // With a notebook present, a second window on the same document has the notebook command
    // enabled and sends one picture of the frame's 4 x 3 size.
    RecordingNotebook notebook;
    TVideoWnd second;
    second.InitVideoWnd(v->Document(), 2);
    second.Command("Send Screenshot to Lab Notebook")->trigger();
    ASSERT_EQ(notebook.pictures.size(), 1u);
    EXPECT_EQ(notebook.pictures[0].size(), QSize(4, 3));
}

TEST_F(VideoWndTest, AVIMoviePlaysAtTheVideosRateAndFfmpegDecodesIt)
{
    // Records the progress maximum the AVI writer announces, to compare with the frame count.
    struct Progress : ScriptedProgress
    {
        void InitProgress(int maxval) override { maximum = maxval; }
        int maximum = 0;
    } progress;
    ViewerFile spec = videoFile(5);
    spec.videoWidth = 640;
    spec.videoHeight = 480;
    // Only frame 1 is bright, so the decoded movie shows which video frame each movie frame came
    // from.
    spec.videoByte = [](int, int f, int, int) { return std::uint8_t(f == 1 ? 200 : 10); };
    TVideoWnd *v = video(spec);
    struct Row
    {
        double rate; // the video's own
        int from, to;
        const char *fps; // as ffprobe reports it; null: refused
    };
    // The imaging rate (1 / 0.05 s) only stands in without a video rate.
    const Row rows[] = {
        {30, 2, 4, "30/1"}, {0, 1, 5, "20/1"}, {900, 1, 1, "500/1"}, {30, 4, 2, "30/1"}};
    int k = 0;
    for (const Row &r : rows) {
        const QString file = dir.file(QStringLiteral("movie%1").arg(k++));
        v->Document()->Properties().fStreamingVideoRate = r.rate;
        ScriptedPrompts prompts;
        prompts.answerFile(file);
        bool shown = false;
        // For the video the dialog hides its channel and rate rows and offers frames 1..5, ending
        // at 5 by default.
        AnswerDialog<TAVIOptDlg>(AVIOptDlg(), [&](TAVIOptDlg &d) {
            shown = true;
            EXPECT_EQ(d.windowTitle(), "Create AVI Movie");
            EXPECT_FALSE(d.SpinEdit3->isVisible());
            EXPECT_FALSE(d.ComboBox1->isVisible());
            EXPECT_EQ(d.SpinEdit2->maximum(), 5);
            EXPECT_EQ(d.SpinEdit2->value(), 5);
            d.SpinEdit1->setValue(r.from);
            d.SpinEdit2->setValue(r.to);
        });
        v->Command("Export as AVI file...")->trigger();
        ASSERT_TRUE(shown);
        // After the options the file prompt follows, answered with the row's file name.
        EXPECT_EQ(prompts.records()[0].caption, "Create AVI File");
        const auto probe = runProgram("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                                                  "stream=width,height,r_frame_rate,nb_read_frames",
                                                  "-of", "csv=p=0", file + ".AVI"});
        // Last before first: the writer takes the first frame only, and the bar a maximum of 1.
        const int frames = std::max(1, r.to - r.from + 1);
        EXPECT_EQ(progress.maximum, frames);
        EXPECT_EQ(QString::fromUtf8(probe.out).trimmed(),
                  QStringLiteral("640,480,%1,%2").arg(QLatin1String(r.fps)).arg(frames))
            << r.rate << " " << probe.err.toStdString();
    }
    // The shared dialog shows its channel and rate rows again for the viewer's
    // and the FRET window's movies after the video's movie has hidden them.
    using Init = void (TAVIOptDlg::*)(const TJovFile &);
    for (const Init init : {&TAVIOptDlg::InitGUI, &TAVIOptDlg::InitFRET}) {
        // The dialog is shared: InitVideo first hides the rows, then the other set-up must bring
        // them back.
        TAVIOptDlg *d = AVIOptDlg();
        d->InitVideo(*v->Document());
        EXPECT_TRUE(d->SpinEdit3->isHidden());
        // No empty room where the hidden rows were.
        EXPECT_EQ(d->height(), d->sizeHint().height());
        EXPECT_LT(d->height(), 261);
        (d->*init)(*v->Document());
        EXPECT_GE(d->height(), 261);
        for (QWidget *w : std::initializer_list<QWidget *>{d->CheckBox1, d->Label5, d->ComboBox1,
                                                           d->Label2, d->SpinEdit3, d->Label4})
            EXPECT_FALSE(w->isHidden()) << w->metaObject()->className();
    }
    // Frame 2 of the first movie is video frame 1: value 200 decodes as 200, 200, 200.
    const auto raw = runProgram("ffmpeg", {"-v", "error", "-i", dir.file("movie1.AVI"), "-vf",
                                           "select=eq(n\\,1),crop=1:1:17:33", "-frames:v", "1",
                                           "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_EQ(raw.out, QByteArray("\xC8\xC8\xC8")) << raw.err.toStdString();

    // Frames outside the video: refused with the box, nothing written.
    ScriptedPrompts prompts;
    prompts.answerFile(dir.file("none"));
    AnswerDialog<TAVIOptDlg>(AVIOptDlg(), [](TAVIOptDlg &d) {
        // Widening the range lets the dialog return frame 0, which lies outside the 1-based
        // frames.
        d.SpinEdit1->setRange(0, 9);
        d.SpinEdit1->setValue(0);
    });
    v->Command("Export as AVI file...")->trigger();
    // The second record is the error box that follows the file prompt, and no file is written.
    ASSERT_EQ(prompts.records().size(), 2u);
    EXPECT_EQ(prompts.records()[1].text, "Invalid frames");
    EXPECT_FALSE(QFileInfo::exists(dir.file("none.AVI")));
}

TEST_F(VideoWndTest, FramesReachOctaveUpright)
{
    TransferDialog transfer;
    ViewerFile spec = videoFile(4);
    spec.videoWidth = 640;
    spec.videoHeight = 480;
    spec.videoByte = [](int, int f, int x, int y) { return std::uint8_t((f * 50 + x + y) % 256); };
    TVideoWnd *v = video(spec);
    QString error;
    // Starts an Octave server for the transfer; error holds the reason when it fails.
    orlix::com::ComPtr<IDispatch> server = StartOctave(&error);
    ASSERT_TRUE(server) << error.toStdString();
    OctaveProvider provider(server.get());
    ASSERT_TRUE(v->Command("Export to Matlab...")->isEnabled());

    // The whole range by default, as VideoFrame_1 ...
    AnswerDialog<TMTransferDlg>(&transfer.dialog, [](TMTransferDlg &d) {
        EXPECT_EQ(d.Edit1->text(), "VideoFrame");
        EXPECT_EQ(d.SpinEdit1->value(), 1);
        EXPECT_EQ(d.SpinEdit2->value(), 4);
        d.SpinEdit1->setValue(2);
    });
    v->Command("Export to Matlab...")->trigger();
    // Each array is height by width, 480 rows of 640 columns, so the frames arrive upright.
    EXPECT_EQ(Evaluate(server.get(), "disp([size(VideoFrame_1) size(VideoFrame_3)])"),
              "   480   640   480   640\n");
    // Frame 1, row 10, column 3: 50 + 3 + 10; frame 3 at the bottom right: (150 + 639 + 479) % 256.
    EXPECT_EQ(Evaluate(server.get(), "printf('%d %d %d', VideoFrame_1(11, 4), "
                                     "VideoFrame_3(480, 640), exist('VideoFrame_4'))"),
              "63 244 0");

    // One frame keeps the base name alone.
    AnswerDialog<TMTransferDlg>(&transfer.dialog, [](TMTransferDlg &d) {
        d.SpinEdit1->setValue(3);
        d.SpinEdit2->setValue(3);
    });
    v->Command("Export to Matlab...")->trigger();
    // A one-frame export of 1-based frame 3 is named VideoFrame; at (1, 1) it holds 2 * 50 + 0 + 0
    // = 100.
    EXPECT_EQ(Evaluate(server.get(), "printf('%d', VideoFrame(1, 1))"), "100");

    ScriptedPrompts prompts;
    // A first frame after the last gives one error box and no transfer.
    AnswerDialog<TMTransferDlg>(&transfer.dialog, [](TMTransferDlg &d) {
        d.SpinEdit1->setValue(3);
        d.SpinEdit2->setValue(2);
    });
    v->Command("Export to Matlab...")->trigger();
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, "Invalid parameters.");

    // A frame too large for one array: the memory box, nothing sent.
    TQYFProperties &p = v->Document()->Properties();
    const int width = p.fStreamingVideoWidth, height = p.fStreamingVideoHeight;
    // Width and height at the int maximum ask for an array too large to allocate, which the export
    // answers with the memory box.
    p.fStreamingVideoWidth = p.fStreamingVideoHeight = std::numeric_limits<int>::max();
    v->ExportFramesToMatlab(0, 0, QStringLiteral("Huge"), 1, QStringLiteral("base"));
    // The real size is put back before the assertions, so a failing ASSERT cannot leave the
    // document with the huge size.
    p.fStreamingVideoWidth = width;
    p.fStreamingVideoHeight = height;
    ASSERT_EQ(prompts.records().size(), 2u);
    EXPECT_EQ(prompts.records()[1].text, "Not enough memory for the data.");
    EXPECT_EQ(Evaluate(server.get(), "printf('%d', exist('Huge'))"), "0");
}

} // namespace
} // namespace orlix::test
