/*
 * Checks the viewer's exports end to end. A test opens a generated data file, or a workspace built
 * from one, and scripts the prompts, option dialogs and progress steps through helper objects. It
 * then triggers a viewer command by its menu text and reads the result with outside tools
 * (identify, convert, tiffinfo, ffprobe, a TIFF reader), or asks a running Octave over COM
 * dispatch. The Matlab and notebook commands are enabled when a TransferDialog or
 * RecordingNotebook exists and stay disabled without them, so those objects are made before the
 * viewer. Answers to dialogs and prompts are queued before the command runs, and the fixture's
 * ScriptedProgress lets a test act between movie frames.
 */
#include "tests/viewer/exporthelpers.h"
#include "tests/viewer/viewertest.h"

#include "common/numeric.h"
#include "datafile/timagingframegroup.h"
#include "platform/avi/avifile.h"
#include "tests/datafile/exportfixtures.h"

#include "common/iprogress.h"
#include "common/labnotebook.h"
#include "common/matlabconnection.h"
#include "common/orlixu.h"
#include "common/widgets/promptservice.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatchcall.h"
#include "platform/com/variant.h"
#include "platform/octave/octaveserver.h"
#include "viewer/dialogs/taviooptdlg.h"
#include "viewer/dialogs/tmtransferdlg.h"
#include "viewer/dialogs/ttiffoptdlg.h"
#include "viewer/tprogressform.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace orlix::test {
namespace {

class ExportsTest : public ViewerTest
{
protected:
    // Opens the spec's file and returns its first viewer; a missing viewer is recorded as a
    // failure and returned as null.
    TViewer *viewer(const ViewerFile &spec = {})
    {
        TViewer *v = firstViewer(open(spec));
        EXPECT_NE(v, nullptr);
        return v;
    }
    // A workspace made of the file's frames 1..frames of channel 0, each
    // sample then changed to 2000 - the file's (so that only the workspace
    // holds them), with its viewer.
    TJovFile *workspace(int frames)
    {
        // File samples are 10x + 7y + 13c + 50f, so for an 8 x 4 frame they stay far below 2000
        // and 2000 - s stays positive. For example, pixel (7, 3) of frame index 2 becomes 2000 -
        // 191 = 1809.
        TJovFile *file = open({.frames = frames});
        // The workspace goes into the fixture's document list, which keeps it for the rest of the
        // test.
        docs.documents.push_back(
            MakeJovFilePtr(TJovFile::CreateWorkspace(8, 4, QStringLiteral("Workspace 1"), ui)));
        TJovFile *ws = docs.documents.back().get();
        file->CopyFrames(0, 0, frames - 1, *ws);
        for (int f = 0; f < ws->FrameCount(); ++f)
            for (std::int16_t &s : ws->GetFrames(f)->channels[0]->data)
                s = std::int16_t(2000 - s);
        // The workspace is told of its new frames only after the samples are rewritten.
        ws->OnNewFrames();
        return ws;
    }
    // Tests set its step callback to act during a long export; the callback receives a count.
    ScriptedProgress progress;
};

TEST_F(ExportsTest, OutsideTheProgramTheMatlabAndNotebookExportsStayDisabled)
{
    TViewer *v = viewer();
    for (const char *c : {"Save Frame as Bitmap...", "Export Frames as a multi-page TIFF file...",
                          "Create &AVI Movie..."})
        EXPECT_TRUE(command(v, c)->isEnabled()) << c;
    // No transfer dialog and no notebook were made.
    for (const char *c : {"Export Frames to Matlab...", "Paste Frame to Lab Notebook Entry..."})
        EXPECT_FALSE(command(v, c)->isEnabled()) << c;
}

TEST_F(ExportsTest, PasteFrameSendsTheComposedFrameToTheNotebook)
{
    // Both objects exist before the viewer is opened, and with them the Matlab and notebook
    // commands are enabled.
    TransferDialog transfer;
    RecordingNotebook notebook;
    TViewer *v = viewer();
    for (const char *c : {"Export Frames to Matlab...", "Paste Frame to Lab Notebook Entry..."})
        EXPECT_TRUE(command(v, c)->isEnabled()) << c;
    command(v, "Paste Frame to Lab Notebook Entry...")->trigger();
    ASSERT_EQ(notebook.pictures.size(), 1u);
    // The notebook receives exactly the viewer's composed frame bitmap.
    EXPECT_EQ(notebook.pictures[0], v->frameBitmap);
}

TEST_F(ExportsTest, TheBitmapIsTheComposedFrameAndReadsInImageMagick)
{
    TViewer *v = viewer();
    ScriptedPrompts prompts;
    // The answer has no extension: the export adds .BMP, and it proposes data.BMP from the data
    // file's name.
    prompts.answerFile(dir.file("frame"));
    command(v, "Save Frame as Bitmap...")->trigger();
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].caption, "Save Frame as Bitmap");
    EXPECT_EQ(prompts.records()[0].defaultText, dir.file("data.BMP"));
    // Convert's rgb:- output packs 3 bytes per pixel. The expected image is therefore converted to
    // RGB888, and each scan line is copied for just 3 x width bytes, leaving out any line padding.
    const QImage expected = v->frameBitmap.convertToFormat(QImage::Format_RGB888);
    // identify's %w %h %z prints width, height and bit depth, so the 8 means 8 bits per channel.
    const auto size = runProgram("identify", {"-format", "%w %h %z", dir.file("frame.BMP")});
    EXPECT_EQ(size.out,
              QStringLiteral("%1 %2 8").arg(expected.width()).arg(expected.height()).toUtf8());
    const auto rgb = runProgram("convert", {dir.file("frame.BMP"), "rgb:-"});
    QByteArray rows;
    for (int y = 0; y < expected.height(); ++y)
        rows.append(reinterpret_cast<const char *>(expected.constScanLine(y)),
                    3 * expected.width());
    EXPECT_TRUE(rgb.out == rows);
}

// A workspace has no folder of its own: its bitmap and its TIFF files start
// in the data directory, not in the process's working folder.
TEST_F(ExportsTest, AWorkspacesExportsStartInTheDataDirectory)
{
    TJovFile *doc = open({.width = 8, .height = 4});
    QDir(dir.path()).mkdir("data");
    // The data directory is global, so its value is saved here and put back at the end.
    const QString before = Orlixu::DataDirectory();
    Orlixu::SetDataDirectory(dir.file("data"));
    docs.documents.push_back(MakeJovFilePtr(TJovFile::CreateWorkspace(8, 4, "Workspace 1", ui)));
    TJovFile *workspace = docs.documents.back().get();
    doc->CopyFrames(0, 0, 0, *workspace);
    workspace->OnNewFrames();
    TViewer *v = firstViewer(workspace);
    ASSERT_NE(v, nullptr);
    const struct
    {
        const char *command;
        const char *extension;
        bool options; // the TIFF options come first
    } rows[] = {
        {"Save Frame as Bitmap...", ".BMP", false},
        {"Export Frames as a multi-page TIFF file...", ".TIF", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.command);
        ScriptedPrompts prompts;
        prompts.answerFile(dir.file("data/ws"));
        // The TIFF export shows its options dialog before the file prompt, so that dialog is
        // scripted first; the bitmap export has no options dialog.
        if (row.options)
            AnswerDialog<TTIFFOptDlg>(TIFFOptDlg(), nullptr);
        command(v, row.command)->trigger();
        ASSERT_EQ(prompts.records().size(), 1u);
        // The proposed name is the workspace's name plus the extension, inside the data directory;
        // the chosen name gets the same extension added.
        EXPECT_EQ(prompts.records()[0].defaultText, dir.file("data/Workspace 1") + row.extension);
        EXPECT_TRUE(QFileInfo::exists(dir.file("data/ws") + row.extension));
    }
    Orlixu::SetDataDirectory(before);
}

TEST_F(ExportsTest, TIFFExportWritesTheChosenRangeAndRemembersItsFolder)
{
    TViewer *v = viewer({.frames = 5});
    QDir(dir.path()).mkdir("out");
    ScriptedPrompts prompts;
    // With verbose TIFF on, the export ends with a success message, answered with mrOk and
    // recorded as the second prompt; verbose TIFF is switched off right after.
    Orlixu::SetVerboseTIFF(true);
    prompts.answerFile(dir.file("out/first"));
    prompts.answer(mrOk);
    AnswerDialog<TTIFFOptDlg>(TIFFOptDlg(), [](TTIFFOptDlg &d) {
        // The dialog opens with the last frame, 5, as its end. The changes pick frames 2..4 of
        // channel 0 only, so tiffinfo finds 3 directories, one per page.
        EXPECT_EQ(d.SpinEdit2->value(), 5);
        EXPECT_TRUE(d.ChannelBoxes[1]->isChecked());
        EXPECT_FALSE(d.ChannelBoxes[2]->isEnabled());
        EXPECT_FALSE(d.CheckBox5->isVisible()) << "not episodic";
        d.ChannelBoxes[1]->setChecked(false);
        d.SpinEdit1->setValue(2);
        d.SpinEdit2->setValue(4);
    });
    command(v, "Export Frames as a multi-page TIFF file...")->trigger();
    Orlixu::SetVerboseTIFF(false);
    ASSERT_TRUE(QFileInfo::exists(dir.file("out/first.TIF")));
    const auto info = runProgram("tiffinfo", {dir.file("out/first.TIF")});
    EXPECT_EQ(info.out.count("TIFF Directory"), 3);
    ASSERT_EQ(prompts.records().size(), 2u);
    EXPECT_EQ(prompts.records()[0].defaultText, dir.file("data.TIF"));
    EXPECT_EQ(prompts.records()[1].text, "Successfully exported frames to TIFF file.");
    // The viewer remembers the chosen folder and proposes it with the data file's name next time.
    EXPECT_EQ(v->tiffFolder, dir.file("out"));

    // The next export proposes that folder; a reversed range is refused.
    AnswerDialog<TTIFFOptDlg>(TIFFOptDlg(), nullptr);
    prompts.cancel();
    command(v, "Export Frames as a multi-page TIFF file...")->trigger();
    EXPECT_EQ(prompts.records().back().defaultText, dir.file("out/data.TIF"));
    AnswerDialog<TTIFFOptDlg>(TIFFOptDlg(), [](TTIFFOptDlg &d) {
        d.SpinEdit1->setValue(4);
        d.SpinEdit2->setValue(2);
    });
    command(v, "Export Frames as a multi-page TIFF file...")->trigger();
    EXPECT_EQ(prompts.records().back().text, "Invalid frame selection");
    EXPECT_EQ(prompts.records().back().type, mtError);
}

// A workspace's frames live in memory only; the export takes them from there.
TEST_F(ExportsTest, AWorkspaceExportsItsOwnFramesToTIFF)
{
    TJovFile *ws = workspace(3);
    ASSERT_EQ(ws->FrameCount(), 3);
    TViewer *v = firstViewer(ws);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(command(v, "Export Frames as a multi-page TIFF file...")->isEnabled());
    ScriptedPrompts prompts;
    prompts.answerFile(dir.file("ws"));
    AnswerDialog<TTIFFOptDlg>(TIFFOptDlg(), [](TTIFFOptDlg &d) {
        EXPECT_TRUE(d.ChannelBoxes[0]->isChecked());
        EXPECT_EQ(d.SpinEdit2->value(), 3);
    });
    command(v, "Export Frames as a multi-page TIFF file...")->trigger();
    ASSERT_EQ(prompts.records().size(), 1u) << prompts.records().back().text.toStdString();
    // ReadTiff describes the file as JSON: the page count, the shape as rows then columns, and
    // each page's samples in row-major order, so pixel (x, y) sits at y * 8 + x.
    const QJsonObject t = exporttest::ReadTiff(dir.file("ws.TIF"));
    EXPECT_EQ(t["pages"].toInt(), 3);
    EXPECT_EQ(t["shape"].toArray(), (QJsonArray{4, 8}));
    // Page f, pixel (x, y): 2000 - (10 x + 7 y + 50 f), spread from 0..2047 over 0..65535.
    const QJsonArray pages = t["samples"].toArray();
    ASSERT_EQ(pages.size(), 3);
    // Samples 0..2047 are spread onto 0..65535, so 2047 would become 65535; pixel (7, 3) of page 2
    // is 2000 - 191 = 1809 before scaling.
    for (int f = 0; f < 3; ++f)
        for (const auto &[x, y] : {std::pair{0, 0}, std::pair{3, 1}, std::pair{7, 3}})
            EXPECT_EQ(pages[f].toArray()[y * 8 + x].toInt(),
                      MulDiv(2000 - (10 * x + 7 * y + 50 * f), 65535, 2047))
                << f << " " << x << " " << y;
}

TEST_F(ExportsTest, AVIDialogShowsTheChannelChoiceOnlyForSeveralChannels)
{
    // The loop writes one file with two enabled channels and one with a single channel, and opens
    // a viewer on each.
    for (const bool two : {true, false}) {
        ViewerFile spec;
        spec.enabled = {true, two, false, false};
        spec.frames = 4;
        // The fixture's path is set before opening, so the two iterations write and read separate
        // files.
        path = dir.file(two ? "two.qyf" : "one.qyf");
        TViewer *v = viewer(spec);
        ScriptedPrompts prompts;
        prompts.answerFile(dir.file(two ? "two" : "one"));
        bool shown = false;
        AnswerDialog<TAVIOptDlg>(AVIOptDlg(), [&](TAVIOptDlg &d) {
            shown = true;
            EXPECT_EQ(d.CheckBox1->isVisible(), two);
            EXPECT_EQ(d.ComboBox1->isVisible(), two);
            EXPECT_TRUE(d.SpinEdit3->isVisible());
            EXPECT_EQ(d.SpinEdit3->value(), 20) << "1 / 0.05 s";
            EXPECT_EQ(d.SpinEdit2->value(), 4);
            // With two channels and this box checked, the movie is 16 pixels wide, twice the
            // 8-pixel frame; with one channel it is 8 wide. Both movies have 4 frames.
            d.CheckBox1->setChecked(true);
        });
        command(v, "Create &AVI Movie...")->trigger();
        EXPECT_TRUE(shown);
        const auto probe =
            runProgram("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                                   "stream=width,height,nb_read_frames", "-of", "csv=p=0",
                                   dir.file(two ? "two.AVI" : "one.AVI")});
        EXPECT_EQ(probe.out.trimmed(), two ? "16,4,4" : "8,4,4") << probe.err.toStdString();
        // The viewer is deleted and the posted events are run before the next iteration opens its
        // own file.
        delete v;
        processPostedEvents();
    }
}

TEST_F(ExportsTest, AViewerClosedMidMovieEndsItAsCancelDoes)
{
    TViewer *v = viewer({.frames = 6});
    QPointer<TViewer> alive(v);
    // Closing the viewer at the second step ends the movie as a cancel would: ffprobe counts 2
    // frames. The viewer is deleted only after the export has returned and posted events are
    // processed.
    progress.step = [v](int count) {
        if (count == 2)
            v->close();
    };
    ScriptedPrompts prompts;
    prompts.answerFile(dir.file("closed.AVI"));
    AnswerDialog<TAVIOptDlg>(AVIOptDlg(), nullptr);
    command(v, "Create &AVI Movie...")->trigger();
    const auto probe =
        runProgram("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                               "stream=nb_read_frames", "-of", "csv=p=0", dir.file("closed.AVI")});
    EXPECT_EQ(probe.out.trimmed(), "2");
    processPostedEvents();
    EXPECT_TRUE(alive.isNull()) << "the closed viewer goes once the movie has ended";
}

// At the format's size limit the movie keeps the frames before it and the
// viewer says the write failed.
TEST_F(ExportsTest, AMovieAtTheSizeLimitKeepsItsFramesAndSaysSo)
{
    ViewerFile spec;
    spec.enabled = {true, false, false, false};
    spec.frames = 6;
    TViewer *v = viewer(spec);
    // 8 x 4 pixels: frame chunks of 8 + 96 bytes; room for the headers, two
    // frames and their index.
    orlix::avi::AviFile::SetSizeLimitForTest(296 + 2 * (8 + 96) + 8 + 2 * 16);
    ScriptedPrompts prompts;
    prompts.answerFile(dir.file("limited.AVI"));
    AnswerDialog<TAVIOptDlg>(AVIOptDlg(), nullptr);
    command(v, "Create &AVI Movie...")->trigger();
    // The limit is static, so it is put back to the format's maximum before any assertion can end
    // the test early.
    orlix::avi::AviFile::SetSizeLimitForTest(0x7FFFFFFF);
    ASSERT_FALSE(prompts.records().empty());
    EXPECT_EQ(prompts.records().back().text, "Error writing frame to file.");
    EXPECT_EQ(prompts.records().back().type, mtError);
    const auto probe = runProgram("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                                              "stream=width,nb_read_frames", "-of", "csv=p=0",
                                              dir.file("limited.AVI")});
    // The file stays readable: width 8, with the 2 frames that fit.
    EXPECT_EQ(probe.out.trimmed(), "8,2") << probe.err.toStdString();
}

} // namespace
} // namespace orlix::test

namespace orlix::test {
namespace {

// On a real X server: the two option dialogs show every caption in full and
// stay on the screen (the picture is kept for a look).
TEST(ViewerScreen, ExportOptionDialogsShowTheirCaptionsInFull)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run by the xvfb test)";
    ScratchDir dir;
    ViewerFile spec;
    spec.enabled = {true, true, true, false};
    ASSERT_TRUE(writeViewerFile(dir.file("d.qyf"), spec));
    TOrlixWindowFactory ui;
    ui.SetShowWindows(false);
    auto doc = TJovFile::CreateSimple(dir.file("d.qyf"), ui);
    // Both dialogs are filled from a document with three enabled channels and placed side by side,
    // the TIFF one 20 pixels right of the AVI one's frame.
    TAVIOptDlg *avi = AVIOptDlg();
    avi->InitGUI(*doc);
    TTIFFOptDlg *tiff = TIFFOptDlg();
    tiff->InitGUI(*doc);
    avi->move(10, 10);
    tiff->move(avi->frameGeometry().right() + 20, 10);
    for (QDialog *d : std::initializer_list<QDialog *>{avi, tiff}) {
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    }
    // A short wait before frame geometry and widget widths are read.
    QTest::qWait(300);
    for (QDialog *d : std::initializer_list<QDialog *>{avi, tiff}) {
        // Each dialog must lie within its screen's available area, and each visible label or
        // button must be at least as wide as its minimum size hint, so that no caption is cut.
        EXPECT_TRUE(d->screen()->availableGeometry().contains(d->frameGeometry()));
        for (const QWidget *w : d->findChildren<QWidget *>())
            if (w->isVisible() &&
                (qobject_cast<const QLabel *>(w) || qobject_cast<const QAbstractButton *>(w))) {
                EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->metaObject()->className();
            }
    }
    // ORLIX_SCREENSHOT_DIR sets where the whole-screen grab is saved; otherwise it goes to the
    // scratch directory.
    const QString out = qEnvironmentVariable("ORLIX_SCREENSHOT_DIR", dir.path());
    EXPECT_TRUE(avi->screen()->grabWindow(0).save(QDir(out).filePath("export_dialogs.png")));
    avi->hide();
    tiff->hide();
}

} // namespace
} // namespace orlix::test

// ---- frames to MATLAB, received by a real Octave ----

namespace orlix::test {
namespace {

TEST_F(ExportsTest, FramesReachOctaveInImageOrientation)
{
    ViewerFile spec;
    spec.width = 512;
    spec.height = 256;
    spec.frames = 3;
    TViewer *v = viewer(spec);
    QString error;
    orlix::com::ComPtr<IDispatch> server = StartOctave(&error);
    ASSERT_TRUE(server) << error.toStdString();
    OctaveProvider provider(server.get());
    // As the results below show, the arguments are channel, first and last frame index from 0,
    // variable name, first number and workspace. Channel 1, frames 1..2 become cell_1 and cell_2.
    // Channel 0, frame 2 alone becomes single with no number, since single_7 does not exist.
    v->ExportFramesToMatlab(1, 1, 2, "cell", 1, "base");
    v->ExportFramesToMatlab(0, 2, 2, "single", 7, "base");
    // Sample 10 x + 7 y + 13 c + 50 f: row = y, column = x, first row on top.
    EXPECT_EQ(Evaluate(server.get(), "disp(size(cell_1))"), "   256   512\n");
    // Worked values: cell_1(1, 1) is 13 + 50 = 63; cell_2(2, 1) is 7 + 13 + 100 = 120; single(256,
    // 512) is 10 x 511 + 7 x 255 + 100 = 6995.
    EXPECT_EQ(
        Evaluate(server.get(), "printf('%d ', cell_1(1, 1:3), cell_2(2, 1), single(256, 512))"),
        "63 73 83 120 6995 ");
    EXPECT_EQ(Evaluate(server.get(), "disp(exist('cell_3') + exist('single_7'))"), "0\n");
}

// Each frame's transfer waits for Octave. A document closed from outside
// during the first one (a script's QELFile.Close) ends the export there: the
// viewer and the document stand until it has returned, and no later frame is
// read or sent.
TEST_F(ExportsTest, AMatlabExportWhoseDocumentClosesDuringAWaitStops)
{
    TJovFile *doc = open({.frames = 4});
    TViewer *v = firstViewer(doc);
    ASSERT_NE(v, nullptr);
    QString error;
    orlix::com::ComPtr<IDispatch> server = StartOctave(&error);
    ASSERT_TRUE(server) << error.toStdString();
    OctaveProvider provider(server.get());
    const QPointer<TViewer> alive(v);
    int closes = 0;
    // A zero-time timer fires while the first transfer waits for Octave, so the document is closed
    // during that wait.
    QTimer::singleShot(0, v, [&] {
        ++closes;
        doc->CloseAll();
    });
    v->ExportFramesToMatlab(0, 0, 3, "late", 1, "base");
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(alive) << "the viewer stands until the export has returned";
    // Running the posted events deletes the viewer; only late_1 was sent, never late_2.
    processPostedEvents();
    EXPECT_FALSE(alive);
    EXPECT_EQ(Evaluate(server.get(), "disp([exist('late_1') exist('late_2')])"), "   1   0\n");
}

TEST_F(ExportsTest, AWorkspacesFramesReachOctave)
{
    TransferDialog transfer;
    TJovFile *ws = workspace(3);
    TViewer *v = firstViewer(ws);
    ASSERT_NE(v, nullptr);
    QString error;
    orlix::com::ComPtr<IDispatch> server = StartOctave(&error);
    ASSERT_TRUE(server) << error.toStdString();
    OctaveProvider provider(server.get());
    // The dialog sends frames 2..3, numbered from 1 under the name ws, and no prompt is shown.
    AnswerDialog<TMTransferDlg>(&transfer.dialog, [](TMTransferDlg &d) {
        d.SpinEdit1->setValue(2);
        d.SpinEdit2->setValue(3);
        d.SpinEdit3->setValue(1);
        d.Edit1->setText("ws");
    });
    ScriptedPrompts prompts;
    command(v, "Export Frames to Matlab...")->trigger();
    EXPECT_TRUE(prompts.records().empty());
    // Frames 2 and 3 (f = 1, 2): 2000 - (10 x + 7 y + 50 f) at row y + 1, column x + 1.
    EXPECT_EQ(Evaluate(server.get(), "disp([size(ws_1) size(ws_2)])"), "   4   8   4   8\n");
    // Worked values: ws_1(1, 1) is 2000 - 50 = 1950; ws_1(2, 4) is 2000 - (30 + 7 + 50) = 1913;
    // ws_2(4, 8) is 2000 - (70 + 21 + 100) = 1809.
    EXPECT_EQ(Evaluate(server.get(), "printf('%d ', ws_1(1, 1), ws_1(2, 4), ws_2(4, 8))"),
              "1950 1913 1809 ");
}

TEST_F(ExportsTest, TheTransferDialogChoosesFramesNamesAndWorkspace)
{
    ViewerFile spec;
    spec.frames = 4;
    TransferDialog transfer;
    // The same dialog object serves both transfers, so its edits keep their earlier values; the
    // second transfer keeps the number 5, which is why bad_5 is the name checked.
    TMTransferDlg &dialog = transfer.dialog;
    TViewer *v = viewer(spec);
    QString error;
    orlix::com::ComPtr<IDispatch> server = StartOctave(&error);
    ASSERT_TRUE(server) << error.toStdString();
    OctaveProvider provider(server.get());

    // Both frame edits start at the current frame; frames 2..3 go to the global
    // workspace as roi_5 and roi_6.
    v->SetCurrentFrameIndex(2);
    int shownFrom = 0, shownTo = 0;
    AnswerDialog<TMTransferDlg>(&dialog, [&](TMTransferDlg &d) {
        shownFrom = d.SpinEdit1->value();
        shownTo = d.SpinEdit2->value();
        d.SpinEdit1->setValue(2);
        d.SpinEdit2->setValue(3);
        d.SpinEdit3->setValue(5);
        d.Edit1->setText("roi");
        // Row 1 of the workspace list picks the global workspace, so the variables are declared
        // global before Octave reads them.
        d.ListBox1->setCurrentRow(1);
    });
    command(v, "Export Frames to Matlab...")->trigger();
    EXPECT_EQ(shownFrom, 3);
    EXPECT_EQ(shownTo, 3);
    EXPECT_EQ(Evaluate(server.get(), "global roi_5 roi_6; disp([size(roi_5) size(roi_6)])"),
              "   4   8   4   8\n");
    // Only the numbers 5 and 6 were used.
    EXPECT_EQ(Evaluate(server.get(), "disp(exist('roi_4') + exist('roi_7'))"), "0\n");

    // "To Frame" before "From Frame": the error box, nothing sent.
    ScriptedPrompts prompts;
    AnswerDialog<TMTransferDlg>(&dialog, [](TMTransferDlg &d) {
        d.SpinEdit1->setValue(3);
        d.SpinEdit2->setValue(2);
        d.Edit1->setText("bad");
    });
    command(v, "Export Frames to Matlab...")->trigger();
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, "Invalid parameters.");
    EXPECT_EQ(Evaluate(server.get(), "disp(exist('bad_5'))"), "0\n");
}

} // namespace
} // namespace orlix::test
