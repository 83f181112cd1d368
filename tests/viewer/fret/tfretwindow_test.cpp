#include "tests/viewer/viewertest.h"

#include "common/colorconv.h"
#include "common/iprogress.h"
#include "common/orlixu.h"
#include "common/widgets/modalscope.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/windowplacement.h"
#include "datafile/fretratio.h"
#include "datafile/timagingframe.h"
#include "viewer/dialogs/taviooptdlg.h"
#include "viewer/fret/tfretwindow.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace orlix::test {
namespace {

// Answers the AVI options dialog once it shows modally, with the frame rate.
// The shared dialog keeps the start frame of its last use (other tests choose
// theirs): every frame here.
void AnswerAVIDialog(bool ok, int rate = 10)
{
    AnswerDialog<TAVIOptDlg>(
        AVIOptDlg(),
        [rate](TAVIOptDlg &d) {
            d.SpinEdit1->setValue(1);
            d.SpinEdit3->setValue(rate);
        },
        ok);
}

// Donor (channel 0) 100 and acceptor (channel 1) 150 everywhere: ratio 1.5.
ViewerFile PairFile(int width = 8, int height = 6, int frames = 4)
{
    ViewerFile spec;
    spec.width = width;
    spec.height = height;
    spec.frames = frames;
    spec.sample = [](int c, int, int, int) { return std::int16_t(c == 0 ? 100 : 150); };
    return spec;
}

class FRETTest : public ViewerTest
{
protected:
    FRETTest() { FRETWindow.Set(&window); }
    ~FRETTest() override { FRETWindow.Set(nullptr); }
    TViewer *bound(const ViewerFile &spec = PairFile())
    {
        TViewer *v = firstViewer(open(spec));
        command(v, "FRET Window...")->trigger();
        return v;
    }
    QStringList prompts(const ScriptedPrompts &p) const
    {
        QStringList list;
        for (const PromptRecord &r : p.records())
            list << (r.caption + QLatin1Char('|') + r.text);
        return list;
    }
    TFRETWindow window;
    ScriptedProgress progress;
};

TEST_F(FRETTest, TheViewersCommandBindsTheWindowAndShowsTheRatio)
{
    TViewer *v = bound();
    EXPECT_EQ(window.Viewer(), v);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("FRET Window - Viewer %1 - data.qyf").arg(v->viewerNumber));
    EXPECT_EQ(window.TeComboBox1->currentText(), "Red");
    EXPECT_EQ(window.TeComboBox2->currentText(), "Green");
    EXPECT_EQ(window.TeComboBox3->currentText(), "Red");
    EXPECT_EQ(window.Label1->text(), "Frame 1/4");
    EXPECT_EQ(window.Zoom(), 1.0);
    EXPECT_EQ(window.DisplayArea().size(), QSize(8, 6));
    ASSERT_EQ(window.RatioData().size(), 48u);
    for (double r : window.RatioData())
        EXPECT_DOUBLE_EQ(r, 1.5);
    // Code 1024 of the false-colour table everywhere.
    const TColor want = window.LookupTable().GetPixelColor(1024);
    EXPECT_EQ(fromQRgb(window.OffscreenBitmap().pixel(3, 2)), want);
    // The window is large enough for its display minima.
    EXPECT_GE(window.width(), 260 + 256 + 50);
}

// Opened for a small frame, the window takes its design size (client 868 x 542)
// where the free area below the main window has room, and fits the area where not.
TEST_F(FRETTest, OpensAtItsDesignSizeWhereTheScreenAllows)
{
    bound();
    // Its frame is known once the window manager has shown it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    orlix::test::waitFor([&] { return window.frameGeometry() != window.geometry(); },
                         std::chrono::seconds(2));
    const QRect area = PlacementArea(window.screen());
    const QMargins frame(window.geometry().left() - window.frameGeometry().left(),
                         window.geometry().top() - window.frameGeometry().top(),
                         window.frameGeometry().right() - window.geometry().right(),
                         window.frameGeometry().bottom() - window.geometry().bottom());
    const QSize room = area.size().shrunkBy(frame);
    const QSize design(868, 542);
    if (room.width() >= design.width() && room.height() >= design.height()) {
        EXPECT_EQ(window.size(), design);
    } else {
        // As large as the area takes (the frame guessed before it was known).
        const QSize fitted = design.boundedTo(room).expandedTo(window.minimumSize());
        EXPECT_GE(window.width(), fitted.width() - 16);
        EXPECT_GE(window.height(), fitted.height() - 40);
    }
    EXPECT_TRUE(area.contains(window.frameGeometry()));
}

// The bottom panel's fields show their whole texts at the window's least
// size, whatever the frame count and the scale's values.
TEST_F(FRETTest, StatusFieldsAreWholeAtTheLeastSize)
{
    const struct
    {
        const char *name;
        double minimum, maximum;
        int frame;
    } rows[] = {
        {"as opened", 1.0, 2.0, 0},
        {"fifteen digits", 1.23456789012345, 4.99999999999999, 0},
        {"tiny minimum", 1.23456789012345e-300, 2.0, 0},
        {"last of many frames", 0.5, 3.25, 12344},
    };
    bound(PairFile(8, 6, 12345));
    for (const auto &row : rows) {
        window.SetMinFRETValue(row.minimum);
        window.SetMaxFRETValue(row.maximum);
        window.SetCurrentFrameIndex(row.frame);
        QCoreApplication::processEvents();
        window.resize(window.minimumSize());
        QCoreApplication::processEvents();
        for (const QLabel *l : {window.Label1, window.StatusLabel1, window.Label3, window.Label5}) {
            EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text()))
                << row.name << ": " << l->text().toStdString();
            EXPECT_LE(l->geometry().right(), l->parentWidget()->contentsRect().right())
                << row.name << ": " << l->text().toStdString();
        }
    }
}

TEST_F(FRETTest, OneChannelGivesNoRatio)
{
    ViewerFile spec = PairFile();
    spec.enabled = {true, false, false, false};
    TViewer *v = firstViewer(open(spec));
    window.AssignViewer(v);
    EXPECT_EQ(window.TeComboBox2->currentIndex(), -1);
    for (double r : window.RatioData())
        EXPECT_EQ(r, 0.0);
}

TEST_F(FRETTest, FrameZoomAndScaleInputOutsideTheirRangesChangeNothing)
{
    // The labels name the scale the window starts with.
    EXPECT_EQ(window.MinFRETValue(), 1.0);
    EXPECT_EQ(window.Label3->text(), "Min FRET: 1.0");
    EXPECT_EQ(window.MaxFRETValue(), 2.0);
    EXPECT_EQ(window.Label5->text(), "Max FRET: 2.0");
    bound();
    ScriptedPrompts prompts;
    for (const char *text : {"0", "5", "abc", "3"}) {
        prompts.answerText(QString::fromLatin1(text));
        window.GoToFrameClick();
    }
    EXPECT_EQ(window.CurrentFrameIndex(), 2);
    EXPECT_EQ(window.Label1->text(), "Frame 3/4");
    window.NextFrameClick();
    window.NextFrameClick(); // past the end: nothing
    EXPECT_EQ(window.CurrentFrameIndex(), 3);

    for (int i = 0; i < 5; ++i)
        window.DecreaseZoom();
    EXPECT_EQ(window.Zoom(), 0.25);
    for (int i = 0; i < 6; ++i)
        window.IncreaseZoom();
    EXPECT_EQ(window.Zoom(), 4.0);
    EXPECT_EQ(window.StatusLabel1->text(), "Zoom: 4x");
    EXPECT_EQ(window.DisplayArea().size(), QSize(32, 24));

    for (const char *text : {"abc", "0", "5", "1e400", "-1"}) {
        SCOPED_TRACE(text);
        window.TeSEdit3->setText(QString::fromLatin1(text));
        EXPECT_EQ(window.MinFRETValue(), 1.0);
    }
    window.TeSEdit3->setText("1.2");
    EXPECT_EQ(window.MinFRETValue(), 1.2);
    EXPECT_EQ(window.Label3->text(), "Min FRET: 1.2");
    // The spin button stays strictly inside (0, 5).
    window.TeSEdit4->setText("4.95");
    window.TeSpinButton4Up->click();
    EXPECT_EQ(window.TeSEdit4->text(), "4.95");
    window.TeSpinButton4Down->click();
    EXPECT_EQ(window.MaxFRETValue(), 4.85);
    // A minimum not below the maximum: the ratio is not recomputed.
    window.TeSEdit4->setText("2.0");
    window.TeSEdit3->setText("3.0");
    const std::vector<double> before = window.RatioData();
    // Swapped channels would give 100 / 150, were the ratio computed.
    window.TeComboBox2->setCurrentIndex(0);
    window.TeComboBox1->setCurrentIndex(1);
    EXPECT_EQ(window.RatioData(), before);
    window.TeSEdit3->setText("0.5");
    EXPECT_DOUBLE_EQ(window.RatioData()[0], 100.0 / 150.0);
}

TEST_F(FRETTest, AClosedViewerLeavesTheWindowInert)
{
    TViewer *v = bound();
    v->close();
    processPostedEvents();
    EXPECT_EQ(window.Viewer(), nullptr);
    ScriptedPrompts prompts;
    const int frame = window.CurrentFrameIndex();
    window.NextFrameClick();
    window.FastForwardClick();
    window.FRETStatsClick();
    window.MakeQYFDataFileClick();
    window.MakeAVIMovieClick();
    window.SaveScreenAsBitmapClick();
    EXPECT_EQ(window.CurrentFrameIndex(), frame);
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_FALSE(window.TeSpeedButton3->isChecked());
}

// The kept window closed under a box is closed for that handler only: shown
// again by its command and then hidden by the program, it gets its next box.
TEST_F(FRETTest, AWindowClosedUnderABoxAndShownAgainWaitsAgain)
{
    TViewer *v = bound();
    ScriptedPrompts prompts;
    prompts.answer(mrOk);
    prompts.whileShown([&](const PromptRecord &r) {
        if (r.text == "first")
            window.close();
    });
    EXPECT_EQ(PromptService::messageDlg("first", mtInformation, {mbOK}, &window), mrCancel);
    processPostedEvents();
    EXPECT_FALSE(window.isVisible());

    command(v, "FRET Window...")->trigger();
    ASSERT_TRUE(window.isVisible());
    window.hide();
    prompts.answer(mrOk);
    EXPECT_EQ(PromptService::messageDlg("second", mtInformation, {mbOK}, &window), mrOk);
    EXPECT_FALSE(ModalScope(&window).closed());
}

// "B" and "Stop" are toggle buttons: a click leaves them down, a second one
// releases them; "B" and "FF" release each other, "Stop" releases both loops.
TEST_F(FRETTest, BackAndStopStayDownUntilClickedAgain)
{
    bound();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QToolButton *back = window.TeSpeedButton2, *stop = window.newWorkspaceButton,
                *ff = window.TeSpeedButton3, *bb = window.OpenDataFileButton;
    const auto click = [](QToolButton *b) { QTest::mouseClick(b, Qt::LeftButton); };
    window.LastFrameClick();
    ff->setChecked(true); // as while fast forward runs
    click(back);
    EXPECT_TRUE(back->isChecked());
    EXPECT_FALSE(ff->isChecked());
    EXPECT_EQ(window.CurrentFrameIndex(), 2);
    click(back);
    EXPECT_FALSE(back->isChecked());
    EXPECT_EQ(window.CurrentFrameIndex(), 1) << "every click steps";

    bb->setChecked(true);
    ff->setChecked(true);
    click(stop);
    EXPECT_TRUE(stop->isChecked());
    EXPECT_FALSE(bb->isChecked());
    EXPECT_FALSE(ff->isChecked());
    click(stop);
    EXPECT_FALSE(stop->isChecked());

    // "FF" releases "B"; its loop ends at the last frame and releases "FF".
    click(back);
    EXPECT_TRUE(back->isChecked());
    click(ff);
    EXPECT_FALSE(back->isChecked());
    EXPECT_EQ(window.CurrentFrameIndex(), 3);
    EXPECT_FALSE(ff->isChecked());
}

// Shown where it reaches past the screen's bottom, the window comes back
// inside the screen's free area.
TEST_F(FRETTest, ShownPartlyOffTheScreenItComesBackInside)
{
    bound(); // the viewer's command shows the window
    window.hide();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    window.move(free.left() + 10, free.bottom() - 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(free.contains(window.frameGeometry()))
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
        << window.frameGeometry().width() << "x" << window.frameGeometry().height();
}

TEST_F(FRETTest, StatsReportTheFramesRange)
{
    bound();
    ScriptedPrompts prompts;
    window.FRETStatsClick();
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text,
              FRETRatio::StatsText(FRETRatio::Range{1.5, 1.5}));
}

TEST_F(FRETTest, CancelledSaveDialogsWriteNothing)
{
    bound();
    ScriptedPrompts prompts;
    prompts.cancel();
    window.MakeQYFDataFileClick();
    prompts.cancel();
    window.SaveScreenAsBitmapClick();
    AnswerAVIDialog(true);
    prompts.cancel();
    window.MakeAVIMovieClick();
    AnswerAVIDialog(false);
    window.MakeAVIMovieClick();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"data.qyf"});
    EXPECT_EQ(prompts.records().size(), 3u); // only the three save dialogs
}

TEST_F(FRETTest, TheResultFileReopensWithTheCodesAndItsComment)
{
    bound();
    ScriptedPrompts prompts;
    const QString out = dir.file("data_FRET.qyf");
    prompts.answerFile(out);
    prompts.answer(mrYes);
    QStringList opened;
    window.openDataFile = [&](const QString &f) {
        opened << f;
        return true;
    };
    window.MakeQYFDataFileClick();
    ASSERT_EQ(prompts.records().size(), 2u);
    EXPECT_EQ(prompts.records()[0].caption, "Save as QYF File");
    EXPECT_EQ(prompts.records()[0].defaultText, "data_FRET.qyf");
    EXPECT_EQ(prompts.records()[1].text, "FRET file was saved.\r\nDo you want to open it?");
    EXPECT_EQ(opened, QStringList{out});

    TestWindowFactory quiet;
    auto back = TJovFile::CreateSimple(out, quiet);
    ASSERT_TRUE(back->OpenedOK());
    EXPECT_TRUE(back->IsFPFile());
    EXPECT_EQ(back->Properties().fComments, "Source: data.qyf Donor: Red , Acceptor: Green");
    EXPECT_EQ(back->Properties().fScanningChsName[0], "FRET");
    ASSERT_EQ(back->FrameCount(), 4);
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(back->ChannelFrame(f, 0)->data, std::vector<std::int16_t>(48, 1024));
    EXPECT_DOUBLE_EQ(back->ScaleFP(0, 1024), 1.0 + 1024.0 / 2047);
}

TEST_F(FRETTest, AFailingResultFileShowsTheStorageError)
{
    bound();
    // A folder that does not exist: the storage error, no question.
    ScriptedPrompts prompts;
    prompts.answerFile(dir.file("missing/out.qyf"));
    window.MakeQYFDataFileClick();
    ASSERT_EQ(prompts.records().size(), 2u);
    EXPECT_EQ(prompts.records()[1].type, mtError);
    EXPECT_FALSE(QFileInfo::exists(dir.file("missing/out.qyf")));
}

// A Cancel or the viewer's close after two of four frames: the file or movie
// keeps those two, and what is told says so; neither is called saved.
TEST_F(FRETTest, ResultsCutShortAreNotCalledSaved)
{
    enum class Stop { Cancel, ViewerClose };
    const struct
    {
        Stop stop;
        bool movie;
        QString text;
    } rows[] = {
        {Stop::Cancel, false,
         "FRET file was cancelled.\r\nThe file holds 2 of 4 frames.\r\nDo you want to open it?"},
        {Stop::ViewerClose, false,
         "FRET file was stopped: its viewer closed.\r\nThe file holds 2 of 4 frames.\r\n"
         "Do you want to open it?"},
        {Stop::Cancel, true, "FRET movie was cancelled.\r\nThe movie holds 2 of 4 frames."},
        {Stop::ViewerClose, true,
         "FRET movie was stopped: its viewer closed.\r\nThe movie holds 2 of 4 frames."},
    };
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        path = dir.file(QStringLiteral("pair%1.qyf").arg(++n));
        TViewer *v = bound();
        QPointer<TViewer> alive(v);
        ScriptedPrompts prompts;
        const QString out =
            dir.file(QStringLiteral("short%1.%2").arg(n).arg(row.movie ? "AVI" : "qyf"));
        if (row.movie)
            AnswerAVIDialog(true);
        prompts.answerFile(out);
        if (!row.movie)
            prompts.answer(mrNo);
        progress.step = [&, v](int count) {
            if (count != 2)
                return;
            if (row.stop == Stop::Cancel)
                progress.cancelled = true;
            else
                v->close();
        };
        if (row.movie)
            window.MakeAVIMovieClick();
        else
            window.MakeQYFDataFileClick();
        progress.step = nullptr;
        ASSERT_FALSE(prompts.records().empty());
        EXPECT_EQ(prompts.records().back().text, row.text);
        EXPECT_EQ(prompts.records().back().type, mtInformation);
        if (row.movie) {
            if (haveProgram("ffprobe"))
                EXPECT_EQ(runProgram("ffprobe", {"-v", "error", "-show_entries", "stream=nb_frames",
                                                 "-of", "csv=p=0", out})
                              .out.trimmed(),
                          "2");
        } else {
            TestWindowFactory quiet;
            auto back = TJovFile::CreateSimple(out, quiet);
            ASSERT_TRUE(back->OpenedOK());
            EXPECT_EQ(back->FrameCount(), 2);
        }
        processPostedEvents();
        if (row.stop == Stop::ViewerClose) {
            EXPECT_TRUE(alive.isNull()) << "the closed viewer goes once the loop has ended";
            EXPECT_EQ(window.Viewer(), nullptr);
        } else {
            delete alive.data();
            processPostedEvents();
        }
    }
}

// Without a ratio to compute (one channel for donor and acceptor, a minimum
// not below the maximum) no file is written and no save is reported: the
// error box says why.
TEST_F(FRETTest, AResultFileWithoutARatioIsRefused)
{
    struct Case
    {
        const char *name;
        std::function<void(TFRETWindow &)> spoil, mend;
    };
    bound();
    const int acceptor = window.TeComboBox2->currentIndex();
    const double minimum = window.MinFRETValue(), maximum = window.MaxFRETValue();
    const Case cases[] = {
        {"same channel",
         [](TFRETWindow &w) { w.TeComboBox2->setCurrentIndex(w.TeComboBox1->currentIndex()); },
         [acceptor](TFRETWindow &w) { w.TeComboBox2->setCurrentIndex(acceptor); }},
        {"minimum above maximum",
         [](TFRETWindow &w) {
             w.SetMinFRETValue(3);
             w.SetMaxFRETValue(2);
         },
         [=](TFRETWindow &w) {
             w.SetMinFRETValue(minimum);
             w.SetMaxFRETValue(maximum);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil(window);
        ScriptedPrompts prompts;
        const QString out = dir.file("refused.qyf");
        prompts.answerFile(out);
        window.MakeQYFDataFileClick();
        ASSERT_EQ(prompts.records().size(), 2u);
        EXPECT_EQ(prompts.records()[1].type, mtError);
        EXPECT_EQ(prompts.records()[1].text,
                  "The FRET ratio of frame 1 cannot be computed: no file was saved.");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"data.qyf"});
        c.mend(window);
    }
}

TEST_F(FRETTest, MovieFramesAreTheRenderedBitmapsForAnyWidth)
{
    if (!haveProgram("ffprobe"))
        GTEST_SKIP() << "ffprobe is missing";
    for (int width : {255, 256}) {
        SCOPED_TRACE(width);
        // A ratio ramp across the frame, so a skewed row shows.
        path = dir.file(QStringLiteral("w%1.qyf").arg(width));
        ViewerFile spec = PairFile(width, 3, 2);
        spec.sample = [](int c, int f, int x, int) {
            return std::int16_t(c == 0 ? 100 : 100 + (x * 90 / 255) + 5 * f);
        };
        bound(spec);
        window.TeComboBox4->setCurrentIndex(0);
        ScriptedPrompts prompts;
        const QString out = dir.file(QStringLiteral("m%1.AVI").arg(width));
        AnswerAVIDialog(true, 12);
        prompts.answerFile(out);
        window.MakeAVIMovieClick();
        ASSERT_EQ(prompts.records().size(), 2u);
        EXPECT_EQ(prompts.records()[1].text, "FRET movie saved.");
        const auto probe = runProgram(
            "ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,width,height,r_frame_rate,nb_frames",
                        "-of", "csv=p=0", out});
        EXPECT_EQ(probe.out.trimmed(), QStringLiteral("rawvideo,%1,3,12/1,2").arg(width));
        const auto frames = runProgram("ffmpeg", {"-v", "error", "-i", out, "-f", "rawvideo",
                                                  "-pix_fmt", "rgb24", "-"});
        ASSERT_EQ(frames.out.size(), 2 * width * 3 * 3);
        for (int f = 0; f < 2; ++f) {
            QImage rendered;
            window.RenderRatio(f, rendered);
            QByteArray want;
            for (int y = 0; y < 3; ++y)
                want += QByteArray(reinterpret_cast<const char *>(rendered.constScanLine(y)), width * 3);
            EXPECT_EQ(frames.out.mid(f * width * 9, width * 9), want) << "frame " << f;
            // The bitmap holds the frame's ratios through the scale, padded rows or not.
            std::vector<std::uint8_t> rgb(window.RatioData().size() * 3);
            FRETRatio::RenderRGB(window.RatioData(), window.MinFRETValue(), window.MaxFRETValue(),
                                 window.LookupTable(), nullptr, nullptr, rgb.data());
            EXPECT_EQ(want, QByteArray(reinterpret_cast<const char *>(rgb.data()), int(rgb.size())))
                << "frame " << f;
        }
        // Every frame chunk holds the rows padded to 4 bytes.
        const auto chunks = runPython(QStringLiteral(R"(
import sys
data = open(sys.argv[1], 'rb').read()
data = data[:data.find(b'idx1')]
sizes, at = [], data.find(b'movi')
while True:
    at = data.find(b'00db', at)
    if at < 0: break
    sizes.append(int.from_bytes(data[at+4:at+8], 'little'))
    at += 8
print(','.join(str(s) for s in sizes))
)"),
                                      {out});
        const int padded = (width * 3 + 3) / 4 * 4 * 3;
        EXPECT_EQ(chunks.out.trimmed(), QStringLiteral("%1,%1").arg(padded));
    }
}

TEST_F(FRETTest, AFailingMovieShowsItsErrorAndNoSavedMessage)
{
    bound();
    ScriptedPrompts prompts;
    AnswerAVIDialog(true);
    prompts.answerFile(dir.file("missing/m.AVI"));
    window.MakeAVIMovieClick();
    ASSERT_EQ(prompts.records().size(), 2u);
    EXPECT_TRUE(prompts.records()[1].text.startsWith("Error in creating AVI file"))
        << prompts.records()[1].text.toStdString();
}

} // namespace
} // namespace orlix::test

namespace orlix::test {
namespace {

// On a real X server: the window over a pair of channels whose ratio is 1.5
// everywhere shows code 1024 of its scale in the display, the above-maximum
// colour at the top of the colour bar, and fits the screen (the picture is
// kept for a look).
class FretScreen : public FRETTest
{
};

TEST_F(FretScreen, TheWindowShowsAKnownRatio)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run by the xvfb test)";
    bound(PairFile(64, 48, 3));
    // Moved once the window manager has framed it, the frame goes to the corner.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.IncreaseZoom();
    window.IncreaseZoom();
    window.move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(500);
    const QImage screen = window.screen()->grabWindow(0).toImage();
    const QRect area = window.DisplayArea();
    EXPECT_EQ(area.size(), QSize(256, 192));
    const TColor want = window.LookupTable().GetPixelColor(1024);
    for (const QPoint at : {area.topLeft() + QPoint(2, 2), area.center(),
                            area.bottomRight() - QPoint(2, 2)}) {
        const QPoint global = window.mapToGlobal(at);
        EXPECT_EQ(fromQRgb(screen.pixel(global)), want) << at.x() << "," << at.y();
    }
    const QPoint barTop = window.PaintBox1->mapToGlobal(QPoint(25, 2));
    EXPECT_EQ(fromQRgb(screen.pixel(barTop)), window.LookupTable().MaxPixelColor());
    EXPECT_TRUE(window.screen()->availableGeometry().contains(window.frameGeometry()));
    for (const QLabel *l : window.findChildren<QLabel *>()) {
        if (l->isVisible()) {
            EXPECT_GE(l->width(), l->minimumSizeHint().width()) << l->text().toStdString();
        }
    }
    const QString out = qEnvironmentVariable("ORLIX_SCREENSHOT_DIR", dir.path());
    EXPECT_TRUE(screen.save(QDir(out).filePath("fret_window.png")));
}

} // namespace
} // namespace orlix::test
