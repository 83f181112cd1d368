// The program's windows end to end (offscreen): an automation start without
// login, a data file from the command line and one from a window message,
// a second open refused, a viewer closed, a workspace saved as a data file,
// and the program's closing.

#include "shell/tshellwindows.h"

#include "common/orlixmessages.h"
#include "common/orlixu.h"
#include "common/widgets/captionfit.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/windowplacement.h"
#include "datafile/tdocumentrequests.h"
#include "datafile/tfilelist.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "datafile/tqelfile.h"
#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "scripting/tautoorlix.h"
#include "scripting/tbreakpoints.h"
#include "scripting/widgets/trenamebtnfrm.h"
#include "scripting/widgets/tscriptdebugforms.h"
#include "scripting/widgets/tscriptwnd.h"
#include "shell/mconsolefrm.h"
#include "shell/samplefile.h"
#include "shell/startup.h"
#include "shell/taboutform.h"
#include "shell/tbatchtiffdlg.h"
#include "shell/tcloudsettingsdlg.h"
#include "shell/tfileproperties.h"
#include "shell/tfilerecovdlg.h"
#include "shell/thelpwindow.h"
#include "shell/tlabnotebook.h"
#include "shell/tloginform.h"
#include "shell/toctavebusybox.h"
#include "shell/toptdlg.h"
#include "shell/tprefdlg.h"
#include "viewer/dialogs/taviooptdlg.h"
#include "viewer/dialogs/topframedlg.h"
#include "viewer/dialogs/tplotroidlg.h"
#include "viewer/dialogs/ttiffoptdlg.h"
#include "viewer/fret/tfretwindow.h"
#include "viewer/image/tviewer.h"
#include "viewer/roiplot/troiaxisdlg.h"
#include "viewer/roiplot/troifrm.h"
#include "viewer/scope/scopedialogs.h"
#include "viewer/scope/tscope.h"
#include "viewer/tcommandlist.h"
#include "viewer/tprogressform.h"
#include "viewer/video/tvideownd.h"

#include "shellfixture.h"
#include "viewer/dialogs/tbinopform.h"
#include "viewer/dialogs/tdetectroidlg.h"
#include "viewer/dialogs/tmotioncorrdlg.h"
#include "viewer/dialogs/tmtransferdlg.h"
#include "viewer/dialogs/tstatdlg.h"
#include "viewer/roiplot/roiplotdata.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

namespace {

class ShellWindowsTest : public ShellTest
{
protected:
    QString sampleFile(const QString &name)
    {
        const QString path = m_dir.file(name);
        QString error;
        EXPECT_TRUE(SampleFile::Write(path, {64, 48, 3, 16, 12, 10}, error)) << error.toStdString();
        return path;
    }
    // The program started with one sample file, its windows shown.
    std::unique_ptr<TShellWindows> startWith(const QString &name)
    {
        auto windows = std::make_unique<TShellWindows>(TCommandLine::parse({sampleFile(name)}));
        windows->Show();
        settle();
        EXPECT_EQ(windows->fileMngr.fileList().Count(), 1);
        return windows;
    }
    // Activates a window as the window system does and waits for it.
    static void activateWindow(QWidget *w)
    {
        w->activateWindow();
        orlix::test::waitFor([w] { return QApplication::activeWindow() == w; }, std::chrono::seconds(10));
        EXPECT_EQ(QApplication::activeWindow(), w);
    }
    // The widgets of a class (given by its meta-object) that exist now.
    static std::vector<QWidget *> madeOf(const QMetaObject &type)
    {
        std::vector<QWidget *> out;
        for (QWidget *w : QApplication::allWidgets())
            if (type.cast(w))
                out.push_back(w);
        return out;
    }
    // The command of a window by its menu text; null when there is none.
    static QAction *action(const QWidget *window, const char *text)
    {
        for (QAction *a : window->findChildren<QAction *>())
            if (a->text() == QLatin1String(text))
                return a;
        return nullptr;
    }
    // The windows shown while it lives, in order.
    struct WindowShows : QObject
    {
        WindowShows() { qApp->installEventFilter(this); }
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Show && o->isWidgetType() &&
                static_cast<QWidget *>(o)->isWindow())
                shown.push_back(static_cast<QWidget *>(o));
            return false;
        }
        std::vector<QWidget *> shown;
    };
    static QStringList opened(const TFileMngr &m)
    {
        QStringList out;
        for (int i = 0; i < m.ListBox1->topLevelItemCount(); ++i)
            out << TFileMngr::ItemFileName(m.ListBox1->topLevelItem(i));
        return out;
    }
};

TEST_F(ShellWindowsTest, AutomationSessionOpensViewsSavesAndQuits)
{
    const QString first = sampleFile("first.qyf"), second = sampleFile("second.qyf");
    // "/Automation" skips the login. The data file is always the first
    // argument, so the command line's file comes with a start of its own.
    bool loginRan = false;
    Startup::ChooseUser(TCommandLine::parse({"/Automation"}), [&loginRan] { loginRan = true; });
    EXPECT_FALSE(loginRan);
    EXPECT_EQ(Orlixu::SessionName(), "Automation");
    const TCommandLine commandLine = TCommandLine::parse({first});

    ScriptedPrompts prompts;
    auto windows = std::make_unique<TShellWindows>(commandLine);
    TFileMngr &mngr = windows->fileMngr;
    windows->Show();
    settle(); // the file opens once the file manager is on the screen
    EXPECT_TRUE(mngr.isVisible());
    ASSERT_EQ(mngr.fileList().Count(), 1);
    TJovFile *doc1 = mngr.fileList().JovFiles(0);
    ASSERT_EQ(viewersOf(doc1).size(), 1u);
    EXPECT_EQ(doc1->AnalogChsCount(), 2);
    EXPECT_TRUE(doc1->StreamingVideoEnabled());

    // The file manager's activation makes it the active window, which File > Close leaves alone.
    activateWindow(&mngr);
    EXPECT_EQ(windows->mainform.activeWindow.data(), &mngr);
    EXPECT_FALSE(windows->mainform.Close1->isEnabled());
    EXPECT_FALSE(windows->mainform.SaveAsDataFileMenuItem->isEnabled());
    // A data file's viewer: no Save As Data File.
    activateWindow(viewersOf(doc1)[0]);
    EXPECT_TRUE(windows->mainform.Close1->isEnabled());
    EXPECT_FALSE(windows->mainform.SaveAsDataFileMenuItem->isEnabled());

    // The file manager's message opens a second file with its viewer.
    TJovFile *doc2 = TDocumentRequests::PostAndWait(orlix::WM_OPENQELFILE, 0, 0, second);
    ASSERT_NE(doc2, nullptr);
    EXPECT_EQ(viewersOf(doc2).size(), 1u);
    EXPECT_EQ(opened(mngr), (QStringList{first, second}));
    // Opening it again is refused.
    EXPECT_EQ(TDocumentRequests::PostAndWait(orlix::WM_OPENQELFILE, 0, 0, second), nullptr);
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text,
              QString("File %1 is already opened in Orlix.").arg(second));

    // Its viewer, its oscilloscope and its video window closed: the document leaves the list.
    viewersOf(doc2)[0]->close();
    settle();
    EXPECT_EQ(opened(mngr), (QStringList{first, second}));
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *scope = qobject_cast<TScope *>(w); scope && scope->Document() == doc2)
            scope->close();
    settle();
    EXPECT_EQ(opened(mngr), (QStringList{first, second}));
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *video = qobject_cast<TVideoWnd *>(w); video && video->Document() == doc2)
            video->close();
    settle();
    EXPECT_EQ(opened(mngr), QStringList{first});

    // A workspace from the first file's channel 1, saved through the File menu.
    TJovFile *ws = TDocumentRequests::PostAndWait(orlix::WM_NEWWORKSPACE, 0,
                                                  std::int64_t(reinterpret_cast<quintptr>(doc1)));
    ASSERT_NE(ws, nullptr);
    ASSERT_EQ(viewersOf(ws).size(), 1u);
    // Only a workspace with frames becomes a data file: it takes the file's first frame.
    auto group = TImagingFrameGroup::Create(ws);
    group->channels[0]->data = doc1->GetFrames(0)->channels[0]->data;
    ws->AddFrameGroup(std::move(group));
    // The workspace's viewer activated: the File menu applies to it.
    TViewer *wsViewer = viewersOf(ws)[0];
    activateWindow(wsViewer);
    EXPECT_EQ(windows->mainform.activeWindow.data(), wsViewer);
    EXPECT_TRUE(windows->mainform.Close1->isEnabled());
    EXPECT_TRUE(windows->mainform.Print1->isEnabled());
    EXPECT_TRUE(windows->mainform.NewWorskpaceMenuItem->isEnabled());
    ASSERT_TRUE(windows->mainform.SaveAsDataFileMenuItem->isEnabled());
    const QString saved = m_dir.file("saved.qyf");
    prompts.answerFile(saved);
    prompts.answerText("from the test");
    windows->mainform.SaveAsDataFileMenuItem->trigger();
    ASSERT_EQ(prompts.records().size(), 3u);
    EXPECT_EQ(prompts.records()[1].caption, "Save Workspace as Data File");
    EXPECT_EQ(prompts.records()[2].caption, "Save saved.qyf");
    EXPECT_EQ(opened(mngr), (QStringList{first, saved}));
    EXPECT_EQ(mngr.ListBox2->count(), 0);
    EXPECT_EQ(mngr.fileList().IndexOf(saved), 1);
    EXPECT_FALSE(ws->IsWorkspace());
    EXPECT_EQ(prompts.records().size(), 3u); // no error box

    // Quitting closes the main window, then every document and its windows.
    EXPECT_TRUE(windows->mainform.close());
    settle();
    windows.reset();
    settle();
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TViewer *>(w) && w->isVisible());
    // The documents are gone: the saved file is free and reads as a data file.
    EXPECT_EQ(TFileList::IsJovFile(saved), feOK);
}

// An outside client's application object over the real file manager: the
// members' edge cases, with the file manager's boxes scripted; then the file
// members that reach the viewers and the frame operations.
TEST_F(ShellWindowsTest, TheApplicationObjectAtItsEdges)
{
    using orlix::com::BStr;
    using orlix::com::ComPtr;
    const QString first = sampleFile("first.qyf");
    ScriptedPrompts prompts;
    auto windows = std::make_unique<TShellWindows>(TCommandLine::parse({first}));
    windows->Show();
    settle();
    TFileMngr &mngr = windows->fileMngr;
    ASSERT_EQ(mngr.fileList().Count(), 1);
    const ComPtr<TAutoOrlix> app = TAutoOrlix::CreateForClient();

    struct Case
    {
        const char *what;
        std::function<HRESULT(IQELFile **)> call;
        const char *box; // the file manager's message, or none
    };
    ComPtr<IQELFile> dataFile;
    ASSERT_EQ(app->get_QELFiles(1, dataFile.put()), S_OK);
    ASSERT_TRUE(dataFile);
    const QString missing = m_dir.file("missing.qyf");
    const Case nulls[] = {
        {"QELFiles 0", [&](IQELFile **f) { return app->get_QELFiles(0, f); }, nullptr},
        {"QELFiles n + 1", [&](IQELFile **f) { return app->get_QELFiles(2, f); }, nullptr},
        {"Workspaces 0", [&](IQELFile **f) { return app->Workspaces(0, f); }, nullptr},
        {"Workspaces 1 of none", [&](IQELFile **f) { return app->Workspaces(1, f); }, nullptr},
        {"open a missing file",
         [&](IQELFile **f) { return app->OpenQELFile(BStr(missing.toStdU16String()).get(), f); },
         "The file is not a QYF data file."},
        {"open it again",
         [&](IQELFile **f) { return app->OpenQELFile(BStr(first.toStdU16String()).get(), f); },
         "is already opened in Orlix."},
    };
    for (const Case &c : nulls) {
        const std::size_t boxes = prompts.records().size();
        IQELFile *file = reinterpret_cast<IQELFile *>(1);
        EXPECT_EQ(c.call(&file), S_OK) << c.what;
        EXPECT_EQ(file, nullptr) << c.what;
        EXPECT_EQ(prompts.records().size(), boxes + (c.box ? 1 : 0)) << c.what;
        if (c.box && prompts.records().size() > boxes) {
            EXPECT_TRUE(prompts.records().back().text.contains(QLatin1String(c.box)))
                << c.what << ": " << prompts.records().back().text.toStdString();
        }
        EXPECT_EQ(mngr.fileList().Count(), 1) << c.what;
    }

    // A workspace from the data file's channel 1, then one of a given size.
    ComPtr<IQELFile> fromFile, sized, none;
    ASSERT_EQ(app->NewWorkspace(dataFile.get(), 1, fromFile.put()), S_OK);
    ASSERT_TRUE(fromFile);
    TJovFile *doc = TQELFile::Of(dataFile.get())->qelFile();
    TJovFile *ws = TQELFile::Of(fromFile.get())->qelFile();
    EXPECT_EQ(ws->GetScanningChsName(0), doc->GetScanningChsName(0));
    EXPECT_EQ(app->NewWorkspace(fromFile.get(), 1, none.put()), S_OK) << "from a workspace";
    EXPECT_FALSE(none);
    EXPECT_EQ(app->NewWorkspace(nullptr, 1, none.put()), E_UNEXPECTED);
    ASSERT_EQ(app->CreateWorkspace(512, 256, sized.put()), S_OK);
    ASSERT_TRUE(sized);
    EXPECT_EQ(TQELFile::Of(sized.get())->qelFile()->FrameWidth(), 512);
    EXPECT_EQ(TQELFile::Of(sized.get())->qelFile()->FrameHeight(), 256);
    ComPtr<IQELFile> second;
    ASSERT_EQ(app->Workspaces(2, second.put()), S_OK);
    EXPECT_EQ(second.get(), sized.get());
    // An entry whose document is no longer listed answers null; the entries
    // after it keep their numbers.
    mngr.ListBox2->insertItem(0, QStringLiteral("Workspace 0"));
    const struct
    {
        LONG index;
        IQELFile *expected;
    } entries[] = {{1, nullptr}, {2, fromFile.get()}, {3, sized.get()}, {4, nullptr}};
    for (const auto &e : entries) {
        ComPtr<IQELFile> got;
        EXPECT_EQ(app->Workspaces(e.index, got.put()), S_OK) << e.index;
        EXPECT_EQ(got.get(), e.expected) << e.index;
    }
    delete mngr.ListBox2->takeItem(0);

    // The data file's viewer's regions are the file's; frames copied into
    // the workspace move its viewer to the last one.
    TViewer *viewer = viewersOf(doc)[0];
    viewer->ROIList.AddRectangularROI(0, {0, 0, 3, 3}, 0);
    LONG count = 0;
    ASSERT_EQ(dataFile->get_ROICount(&count), S_OK);
    EXPECT_EQ(count, 1);
    double mean = 0;
    ASSERT_EQ(dataFile->ROIValue(1, 2, &mean), S_OK);
    EXPECT_DOUBLE_EQ(mean, doc->GetROIAverageValue(viewer->ROIList, 0, 1));
    ASSERT_EQ(fromFile->CopyFrames(dataFile.get(), 1, 3, 1), S_OK);
    EXPECT_EQ(ws->FrameCount(), 3);
    EXPECT_EQ(viewersOf(ws)[0]->CurrentFrameIndex(), 2);
    ASSERT_EQ(fromFile->get_ROICount(&count), S_OK) << "the workspace's viewer has its own list";
    EXPECT_EQ(count, 0);

    EXPECT_TRUE(windows->mainform.close());
    settle();
    windows.reset();
    settle();
    // The documents are gone; their companions answer as such.
    EXPECT_EQ(dataFile->get_ROICount(&count), E_UNEXPECTED);
}

TEST_F(ShellWindowsTest, TheFilesOscilloscopeTakesTheFileMenu)
{
    auto windows = startWith("first.qyf");
    ASSERT_EQ(windows->fileMngr.fileList().Count(), 1);
    TJovFile *doc = windows->fileMngr.fileList().JovFiles(0);
    EXPECT_EQ(doc->ScopeCount(), 1);
    TScope *scope = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *s = qobject_cast<TScope *>(w); s && s->Document() == doc)
            scope = s;
    ASSERT_NE(scope, nullptr);
    EXPECT_TRUE(scope->isVisible());
    EXPECT_EQ(scope->PanelCount(), 2);
    // Activated, it is the main window's active window: Close applies, and
    // Print applies but prints nothing.
    activateWindow(scope);
    EXPECT_EQ(windows->mainform.activeWindow.data(), scope);
    EXPECT_TRUE(windows->mainform.Close1->isEnabled());
    EXPECT_TRUE(windows->mainform.Print1->isEnabled());
    EXPECT_FALSE(windows->mainform.SaveAsDataFileMenuItem->isEnabled());
    windows->mainform.Print1->trigger();
    EXPECT_TRUE(scope->isVisible());
    // Close: the oscilloscope goes, the file stays with its viewer.
    QPointer<TScope> guard(scope);
    windows->mainform.Close1->trigger();
    settle();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(doc->ScopeCount(), 0);
    EXPECT_EQ(windows->fileMngr.fileList().Count(), 1);
    windows->mainform.close();
    settle();
}

TEST_F(ShellWindowsTest, StartCascadesTheWindowsWithTheFilesViewerInFront)
{
    auto windows = startWith("first.qyf");
    ASSERT_EQ(windows->fileMngr.fileList().Count(), 1);
    const std::vector<TViewer *> viewers = viewersOf(windows->fileMngr.fileList().JovFiles(0));
    ASSERT_EQ(viewers.size(), 1u);
    TViewer *viewer = viewers[0];
    orlix::test::waitFor([viewer] { return QApplication::activeWindow() == viewer; },
                         std::chrono::seconds(10));
    // The viewer is the active window, in front of the file manager.
    EXPECT_EQ(QApplication::activeWindow(), viewer);
    EXPECT_EQ(windows->mainform.activeWindow.data(), viewer);
    // Both lie below the main window's strip, the viewer cascaded from the
    // file manager: down and to the right, its title bar in sight.
    const QRect strip = windows->mainform.frameGeometry();
    const QRect mngr = windows->fileMngr.frameGeometry();
    const QRect view = viewer->frameGeometry();
    EXPECT_GT(mngr.top(), strip.bottom());
    EXPECT_GT(view.top(), mngr.top());
    // To the right unless that would push it past the screen's edge.
    const QRect area = windows->mainform.screen()->availableGeometry();
    EXPECT_TRUE(view.left() > mngr.left() || view.right() >= area.right());
    EXPECT_TRUE(area.contains(view.topLeft()));
    windows->mainform.close();
    settle();
}

// The viewer's dialogs reach the open documents and the binary-operation flag
// through the main window; the option dialogs can be had as long as the windows live.
TEST_F(ShellWindowsTest, ViewerDialogsReachTheProgramThroughTheMainWindow)
{
    auto windows = std::make_unique<TShellWindows>(TCommandLine::parse({}));
    IViewerHost *host = ViewerHost::host();
    ASSERT_EQ(host, &windows->mainform);
    EXPECT_EQ(host->OpenDocuments(), &windows->fileMngr.fileList());
    EXPECT_TRUE(OpFrameDlg.Available());
    EXPECT_TRUE(StatDlg.Available());
    QPointer<TBinOpForm> form = TBinOpForm::Open(*host);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->parentWidget(), &windows->mainform);
    EXPECT_TRUE(windows->mainform.bBinaryOp);
    EXPECT_EQ(TBinOpForm::Open(*host), nullptr);
    form->close();
    settle();
    EXPECT_FALSE(form);
    EXPECT_FALSE(windows->mainform.bBinaryOp);

    // The viewers' "Area Stats" tool ends in the statistics dialog, shown modally.
    windows->Show();
    settle();
    TJovFile *ws = TDocumentRequests::PostAndWait(orlix::WM_CREATEWORKSPACE, 8, 6);
    ASSERT_NE(ws, nullptr);
    ws->AddFrameGroup(TImagingFrameGroup::Create(ws));
    ASSERT_TRUE(bool(ROIPlots::areaStatsHandler()));
    bool shown = false;
    QTimer::singleShot(0, &windows->mainform, [&] {
        TStatDlg *dialog = windows->statDlg.get();
        ASSERT_NE(dialog, nullptr);
        shown = dialog == StatDlg.Made() && dialog->isVisible() && dialog->fMPFile == ws &&
                dialog->fchIndex == 0;
        dialog->reject();
    });
    ROIPlots::areaStatsHandler()(viewersOf(ws).at(0), *ws, 0, 0, TRect{1, 1, 4, 4});
    EXPECT_TRUE(shown);

    windows.reset();
    EXPECT_EQ(ViewerHost::host(), nullptr);
    EXPECT_FALSE(OpFrameDlg.Available());
    EXPECT_FALSE(StatDlg.Available());
    EXPECT_FALSE(bool(ROIPlots::areaStatsHandler()));
}

// The viewer's "FRET Window..." shows the program's one FRET window bound to
// that viewer, and opening its result file goes through the file manager.
TEST_F(ShellWindowsTest, TheViewersFRETCommandShowsTheProgramsFRETWindow)
{
    const QString file = sampleFile("pair.qyf");
    auto windows = std::make_unique<TShellWindows>(TCommandLine::parse({file}));
    windows->Show();
    settle();
    // Made by the first command that asks for it, not at the start.
    EXPECT_EQ(FRETWindow.Made(), nullptr);
    EXPECT_TRUE(madeOf(TFRETWindow::staticMetaObject).empty());
    ASSERT_EQ(windows->fileMngr.fileList().Count(), 1);
    TViewer *viewer = viewersOf(windows->fileMngr.fileList().JovFiles(0)).at(0);
    QAction *item = nullptr;
    for (QAction *a : viewer->findChildren<QAction *>())
        if (a->text() == QLatin1String("FRET Window..."))
            item = a;
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    ASSERT_NE(windows->fretWindow, nullptr);
    EXPECT_EQ(FRETWindow.Made(), windows->fretWindow.get());
    EXPECT_EQ(madeOf(TFRETWindow::staticMetaObject), std::vector<QWidget *>{FRETWindow.Made()});
    EXPECT_EQ(windows->fretWindow->windowTitle(), QStringLiteral("FRET Window - Viewer 1 - pair.qyf"));
    EXPECT_TRUE(windows->fretWindow->isVisible());
    EXPECT_EQ(windows->fretWindow->Viewer(), viewer);
    // The next viewer's command binds the same window.
    item->trigger();
    EXPECT_EQ(FRETWindow.Made(), windows->fretWindow.get());

    ScriptedPrompts prompts;
    prompts.answerFile(m_dir.file("pair_FRET.qyf"));
    prompts.answer(mrYes);
    windows->fretWindow->MakeQYFDataFileClick();
    EXPECT_EQ(windows->fileMngr.fileList().Count(), 2);
    EXPECT_TRUE(windows->fileMngr.fileList().JovFiles(1)->IsFPFile());

    windows->mainform.close();
    settle();
    EXPECT_EQ(windows->fretWindow->Viewer(), nullptr);
    windows.reset();
    EXPECT_EQ(FRETWindow.Made(), nullptr);
}

// A window made at its first use outlives the window that first asked for
// it. Each is asked for by a file's viewer and the file is closed from
// outside (QELFile.Close) while it is up; the next file's viewer gets the
// same window again, alive and working; the FRET window left without its
// viewer is bound to the next one. After all that, with no workspace open,
// "Yes" to the viewer's question about one makes a workspace or tells why not.
TEST_F(ShellWindowsTest, WindowsMadeAtFirstUseOutliveTheWindowThatAskedFirst)
{
    auto windows = startWith("first.qyf");
    TJovFile *workspace = TDocumentRequests::PostAndWait(orlix::WM_CREATEWORKSPACE, 8, 6);
    ASSERT_NE(workspace, nullptr);
    int files = 0;
    const auto nextViewer = [&] {
        const QString path = sampleFile(QStringLiteral("next%1.qyf").arg(++files));
        TJovFile *doc = TDocumentRequests::PostAndWait(orlix::WM_OPENQELFILE, 0, 0, path);
        settle();
        return doc ? viewersOf(doc).at(0) : nullptr;
    };
    const auto closeFromOutside = [](TJovFile *doc) {
        orlix::com::ComPtr<IQELFile> file(doc->AutoFile());
        EXPECT_EQ(file->Close(), S_OK);
    };
    const struct
    {
        const char *command;
        const QMetaObject &type;
    } rows[] = {
        {"Average Frames...", TOpFrameDlg::staticMetaObject},
        {"Export Frames to Matlab...", TMTransferDlg::staticMetaObject},
        {"Detect ROIs...", TDetectROIDlg::staticMetaObject},
    };
    for (const auto &row : rows) {
        QPointer<QWidget> first;
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(row.command) + " round " + std::to_string(round));
            TViewer *viewer = nextViewer();
            ASSERT_NE(viewer, nullptr);
            TJovFile *doc = viewer->mpFile;
            QPointer<QWidget> shown;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (QWidget *modal = QApplication::activeModalWidget(); modal && !shown) {
                    shown = modal;
                    poll.stop();
                    closeFromOutside(doc);
                }
            });
            poll.start(10);
            QAction *command = action(viewer, row.command);
            ASSERT_NE(command, nullptr);
            command->trigger();
            poll.stop();
            settle();
            ASSERT_TRUE(shown) << "no dialog came up, or it went with the document";
            EXPECT_TRUE(row.type.cast(shown.data())) << shown->metaObject()->className();
            EXPECT_FALSE(shown->isVisible());
            if (round == 0)
                first = shown;
            EXPECT_EQ(shown, first) << "made again while the first one stands";
            EXPECT_EQ(madeOf(row.type).size(), 1u);
            EXPECT_EQ(windows->fileMngr.fileList().IndexOfFile(doc), -1);
        }
    }

    // The FRET window, left without its viewer by each close, binds the next.
    QPointer<TFRETWindow> fret;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("FRET window round " + std::to_string(round));
        TViewer *viewer = nextViewer();
        ASSERT_NE(viewer, nullptr);
        action(viewer, "FRET Window...")->trigger();
        settle();
        if (round == 0)
            fret = windows->fretWindow.get();
        ASSERT_TRUE(fret);
        EXPECT_EQ(FRETWindow.Made(), fret.data());
        EXPECT_EQ(fret->Viewer(), viewer);
        EXPECT_TRUE(fret->isVisible());
        closeFromOutside(viewer->mpFile);
        settle();
        EXPECT_EQ(fret->Viewer(), nullptr);
    }

    // No workspace now: "Yes" to the question makes one through the file
    // manager, or the file manager says which file to select.
    closeFromOutside(workspace);
    settle();
    ASSERT_EQ(windows->fileMngr.fileList().WorkspaceCount(), 0);
    TViewer *viewer = nextViewer();
    ASSERT_NE(viewer, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("question round " + std::to_string(round));
        ScriptedPrompts prompts;
        prompts.answer(mrYes);
        // The dialogs that follow (the template channel, the frame
        // operation's own) are cancelled as they come up.
        QStringList dialogs;
        QTimer cancel;
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                d && d->isVisible()) {
                dialogs << d->windowTitle();
                d->reject();
            }
        });
        cancel.start(5);
        action(viewer, "Copy Frames...")->trigger();
        cancel.stop();
        settle();
        ASSERT_GE(prompts.records().size(), 1u);
        EXPECT_TRUE(prompts.records()[0].text.startsWith("No workspace for this operation."));
        const bool made = windows->fileMngr.fileList().WorkspaceCount() > 0;
        const bool told = prompts.records().size() > 1 &&
                          prompts.records()[1].text == "Select a file from the \"Opened Files\" list";
        EXPECT_TRUE(made || told) << "Yes did nothing";
        if (made) {
            EXPECT_TRUE(dialogs.contains("Copy Frames")) << "the frame operation did not follow";
            break;
        }
        // Selected as the message asks, the next Yes makes one.
        windows->fileMngr.ListBox1->setCurrentItem(windows->fileMngr.ListBox1->topLevelItem(0));
    }
    EXPECT_GT(windows->fileMngr.fileList().WorkspaceCount(), 0);
}

// The windows the start does not show are made by the first command that
// shows them, as the real windows with their owners and captions: the
// Settings menu's two dialogs, the recovery dialog that a Yes to the file
// manager's recovery question shows, the viewer's option dialogs and "Plot
// ROI" and the lab notebook. The progress window is made hidden at the start
// and a long operation shows that one. The
// commands that are only enabled where such a window can be had are enabled
// as the file's windows open, without making it. Each window comes up again
// as the same one, and goes with the program's windows.
TEST_F(ShellWindowsTest, DialogsNotShownAtTheStartAreMadeByTheirFirstCommand)
{
    const QString damaged = m_dir.file("damaged.qyf");
    writeDamagedFile(damaged, 1, 2);
    const QByteArray damagedBytes = orlix::test::readFile(damaged);
    auto windows = startWith("sample.qyf");
    TJovFile *doc = windows->fileMngr.fileList().JovFiles(0);
    ASSERT_NE(doc, nullptr);
    TViewer *viewer = viewersOf(doc).at(0);
    TScope *scope = nullptr;
    TVideoWnd *video = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *s = qobject_cast<TScope *>(w); s && s->Document() == doc)
            scope = s;
        if (auto *v = qobject_cast<TVideoWnd *>(w); v && v->Document() == doc)
            video = v;
    }
    ASSERT_TRUE(scope && video);
    const QMetaObject *const lateWindows[] = {
        &TPrefDlg::staticMetaObject,      &TCloudSettingsDlg::staticMetaObject,
        &TFilerecovdlg::staticMetaObject, &TPlotROIDlg::staticMetaObject,
        &TOpFrameDlg::staticMetaObject,
        &TMTransferDlg::staticMetaObject, &TDetectROIDlg::staticMetaObject,
        &TStatDlg::staticMetaObject,      &TMotionCorrDlg::staticMetaObject,
        &TLabNotebook::staticMetaObject};
    const auto expectNoneMade = [&] {
        for (const QMetaObject *type : lateWindows)
            EXPECT_TRUE(madeOf(*type).empty()) << type->className();
    };
    expectNoneMade();
    const std::vector<QWidget *> progressAtStart = madeOf(TProgressForm::staticMetaObject);
    ASSERT_EQ(progressAtStart.size(), 1u);
    EXPECT_FALSE(progressAtStart[0]->isVisible());
    for (QAction *item :
         {action(viewer, "Average Frames..."), action(viewer, "3x3 Low-Pass Filter..."),
          action(viewer, "Export Frames to Matlab..."),
          action(viewer, "Paste Frame to Lab Notebook Entry..."),
          video->Command("Export to Matlab..."), scope->Command("Send Screenshot to Lab Notebook"),
          windows->mainform.NotebookBtn}) {
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    }
    expectNoneMade();

    // Each command shows its one dialog modally; it is cancelled.
    const auto showsItsDialog = [&](const std::function<void()> &command, const QMetaObject &type,
                                    QWidget *owner, const QString &caption) {
        CancelledDialog shown;
        cancelNextModalDialog(shown);
        command();
        const std::vector<QWidget *> made = madeOf(type);
        ASSERT_EQ(made.size(), 1u) << type.className();
        EXPECT_EQ(shown.dialog.data(), made[0]);
        ASSERT_TRUE(shown.dialog);
        EXPECT_EQ(shown.dialog->parentWidget(), owner);
        EXPECT_EQ(shown.caption, caption);
    };
    QAction *preferences = action(&windows->mainform, "&Preferences...");
    QAction *cloud = action(&windows->mainform, "&Cloud Storage Settings...");
    ASSERT_TRUE(preferences && cloud);
    for (int round = 0; round < 2; ++round) {
        showsItsDialog([&] { preferences->trigger(); }, TPrefDlg::staticMetaObject,
                       &windows->mainform, QStringLiteral("Preferences"));
        showsItsDialog([&] { cloud->trigger(); }, TCloudSettingsDlg::staticMetaObject,
                       &windows->mainform, QStringLiteral("Cloud Storage Settings"));
    }

    for (int round = 0; round < 2; ++round) {
        ScriptedPrompts prompts;
        prompts.answerFile(damaged);
        prompts.answer(mrOK);  // the file list's error box
        prompts.answer(mrYes); // the recovery question
        CancelledDialog recovery;
        cancelNextModalDialog(recovery);
        windows->fileMngr.OpenDataFileButton->click();
        ASSERT_EQ(prompts.records().size(), 3u);
        ASSERT_EQ(madeOf(TFilerecovdlg::staticMetaObject).size(), 1u);
        EXPECT_EQ(recovery.dialog.data(), madeOf(TFilerecovdlg::staticMetaObject)[0]);
        EXPECT_EQ(recovery.caption, QStringLiteral("File recovery of damaged.qyf"));
    }
    // Cancelled: nothing more opened, nothing written.
    EXPECT_EQ(windows->fileMngr.fileList().Count(), 1);
    EXPECT_EQ(orlix::test::readFile(damaged), damagedBytes);

    // The viewer's dialogs, without an owner as before; the frame operations
    // need a workspace, the motion correction the name of its file first, and
    // "Area Stats" and a new ROI a rectangle dragged on the first channel.
    ASSERT_NE(TDocumentRequests::PostAndWait(orlix::WM_CREATEWORKSPACE, 8, 6), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    const auto dragOnFrame = [viewer] {
        QWidget *area = viewer->PictureArea();
        const QPoint from(viewer->chRect[0].left + 2, viewer->chRect[0].top + 2);
        const QPoint to = from + QPoint(8, 6);
        QTest::mousePress(area, Qt::LeftButton, {}, from);
        QTest::mouseMove(area, to);
        QTest::mouseRelease(area, Qt::LeftButton, {}, to);
    };
    ScriptedPrompts prompts;
    const auto trigger = [viewer](const char *item) {
        return [item, viewer] {
            QAction *a = action(viewer, item);
            ASSERT_NE(a, nullptr) << item;
            a->trigger();
        };
    };
    const struct
    {
        std::function<void()> command;
        const QMetaObject &type;
        const char *caption;
    } viewerDialogs[] = {
        {trigger("Average Frames..."), TOpFrameDlg::staticMetaObject, "Average Frames"},
        {trigger("Export Frames to Matlab..."), TMTransferDlg::staticMetaObject,
         "Export Frames to Matlab"},
        {[video] { video->Command("Export to Matlab...")->trigger(); },
         TMTransferDlg::staticMetaObject, "Export Frames to Matlab"},
        {trigger("Detect ROIs..."), TDetectROIDlg::staticMetaObject, "Detect ROIs"},
        {[&] {
             prompts.answerFile(m_dir.file("sample_MC.qyf"));
             trigger("3x3 Low-Pass Filter...")();
         },
         TMotionCorrDlg::staticMetaObject, "Motion correction settings"},
        {[&] {
             trigger("Area Stats")();
             dragOnFrame();
         },
         TStatDlg::staticMetaObject, "Area Statistics"},
        {[&] {
             trigger("&Create &Rectangular ROI")();
             dragOnFrame();
         },
         TPlotROIDlg::staticMetaObject, "Plot ROI"},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto &row : viewerDialogs)
            showsItsDialog(row.command, row.type, nullptr, QString::fromLatin1(row.caption));
    EXPECT_EQ(prompts.pendingAnswers(), 0u);
    // Cancelled: no ROI made, no motion-corrected file written.
    EXPECT_EQ(viewer->ROIList.Count(), 0);
    EXPECT_FALSE(QFileInfo::exists(m_dir.file("sample_MC.qyf")));

    // A long operation (a TIFF export of every frame, its options accepted)
    // shows the progress window and hides it at its end.
    WindowShows shows;
    for (int round = 0; round < 2; ++round) {
        const QString tiff = m_dir.file(QStringLiteral("export%1.TIF").arg(round));
        prompts.answerFile(tiff);
        CancelledDialog options;
        endNextModalDialog(options, QDialog::Accepted);
        trigger("Export Frames as a multi-page TIFF file...")();
        EXPECT_TRUE(QFileInfo(tiff).size() > 0);
        const std::vector<QWidget *> made = madeOf(TProgressForm::staticMetaObject);
        ASSERT_EQ(made, progressAtStart);
        EXPECT_EQ(ProgressForm(), dynamic_cast<IProgress *>(made[0]));
        EXPECT_EQ(made[0]->parentWidget(), nullptr);
        EXPECT_EQ(options.caption, QStringLiteral("Save as TIFF File"));
        EXPECT_EQ(std::count(shows.shown.begin(), shows.shown.end(), made[0]), round + 1);
        EXPECT_FALSE(made[0]->isVisible());
    }

    // The main window's "Notebook" shows the one notebook; the viewer's command
    // pastes its frame into the same one.
    for (int round = 0; round < 2; ++round) {
        windows->mainform.NotebookBtn->trigger();
        const std::vector<QWidget *> made = madeOf(TLabNotebook::staticMetaObject);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0], windows->labNotebook.get());
        EXPECT_TRUE(made[0]->isVisible());
        EXPECT_EQ(made[0]->windowTitle(), QStringLiteral("Lab Notebook Entry"));
    }
    EXPECT_EQ(LabNotebook(), static_cast<ILabNotebook *>(windows->labNotebook.get()));
    EXPECT_FALSE(windows->labNotebook->fbBlogDirty);
    trigger("Paste Frame to Lab Notebook Entry...")();
    EXPECT_TRUE(windows->labNotebook->fbBlogDirty);
    EXPECT_EQ(madeOf(TLabNotebook::staticMetaObject).size(), 1u);

    windows->mainform.close();
    settle();
    windows.reset();
    expectNoneMade();
    EXPECT_TRUE(madeOf(TProgressForm::staticMetaObject).empty());
    EXPECT_EQ(ProgressForm(), nullptr);
    EXPECT_EQ(LabNotebook(), nullptr);
    EXPECT_FALSE(OpFrameDlg.Available());
}

TEST_F(ShellWindowsTest, AWorkspaceSavedAfterALoginCarriesTheUserAsItsAuthor)
{
    if (!orlix::test::haveProgram("gsf"))
        GTEST_SKIP() << "gsf is not installed";
    Startup::ChooseUser(TCommandLine::parse({}), [this] {
        TOrlixSettings settings(QString{}, m_secrets);
        TLoginForm form(settings);
        form.show();
        form.ComboBox1->setEditText("Ann Lee");
        form.OKButton->click();
    });
    ASSERT_EQ(Orlixu::UserName(), "Ann Lee");

    ScriptedPrompts prompts;
    auto windows = std::make_unique<TShellWindows>(TCommandLine::parse({}));
    windows->Show();
    settle();
    TJovFile *ws = TDocumentRequests::PostAndWait(orlix::WM_CREATEWORKSPACE, 8, 6);
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(ws->Properties().fAuthor, "Ann Lee");
    ws->AddFrameGroup(TImagingFrameGroup::Create(ws));
    ASSERT_EQ(viewersOf(ws).size(), 1u);
    activateWindow(viewersOf(ws)[0]);
    const QString saved = m_dir.file("by ann.qyf");
    prompts.answerFile(saved);
    prompts.answerText("comments");
    windows->mainform.SaveAsDataFileMenuItem->trigger();
    ASSERT_EQ(prompts.records().size(), 2u);

    const orlix::test::ProcessResult g =
        orlix::test::runProgram("gsf", {"props", saved, "Created by", "Created on"});
    ASSERT_EQ(g.exitCode, 0) << g.err.toStdString();
    const QString props = QString::fromUtf8(g.out);
    EXPECT_TRUE(props.contains("Created by: \t= \"Ann Lee\"")) << props.toStdString();
    // The creation date as the workspace took it, with no time zone.
    EXPECT_TRUE(
        props.contains(QString("Created on: \t= \"%1\"").arg(ws->Properties().fCreationDate)))
        << props.toStdString();
    EXPECT_FALSE(props.contains("UTC")) << props.toStdString();
    windows->mainform.close();
    settle();
}

// Every window that sets its own size stays inside the screen's free area
// below the main window's strip, however large it would like to be: on the
// offscreen platform's screens several ask for more than there is. The
// windows placed at the desktop's centre are centred in that area.
TEST_F(ShellWindowsTest, EveryWindowFitsTheScreenBelowTheMainWindow)
{
    auto windows = startWith("first.qyf");
    TMainform &main = windows->mainform;
    ASSERT_EQ(windows->fileMngr.fileList().Count(), 1);
    TJovFile *doc = windows->fileMngr.fileList().JovFiles(0);
    // The blog window's browser is a module of its own; its placement is the
    // program's, whatever window the module makes at its size.
    main.SetWebFormCreator([](QWidget *owner, QString *) {
        auto *w = new QWidget(owner, Qt::Window);
        w->resize(603, 518);
        return w;
    });
    const auto topLevel = [](auto test) -> QWidget * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && test(w))
                return w;
        return nullptr;
    };
    std::vector<std::unique_ptr<QWidget>> owned;
    const auto shown = [&owned](QWidget *w) {
        owned.emplace_back(w);
        w->show();
        return w;
    };
    const auto roiPlot = [&] {
        return topLevel([](QWidget *w) { return qobject_cast<TROIFrm *>(w) != nullptr; });
    };
    TBreakpoints breakpoints;
    constexpr bool centred = true;
    const struct
    {
        const char *name;
        std::function<QWidget *()> open;
        bool centred = false;
    } rows[] = {
        {"file manager", [&] { return &windows->fileMngr; }},
        {"viewer", [&] { return viewersOf(doc).empty() ? nullptr : viewersOf(doc)[0]; }},
        {"oscilloscope",
         [&] { return topLevel([](QWidget *w) { return qobject_cast<TScope *>(w) != nullptr; }); }},
        {"blog window",
         [&] {
             main.ShowWebForm();
             return main.WebForm.data();
         }},
        {"lab notebook", [&] { return shown(new TLabNotebook(&main)); }},
        {"MATLAB console", [&] { return shown(new Tmconsole(&main)); }, centred},
        {"help window", [&] { return shown(new THelpWindow(&main)); }, centred},
        {"script window",
         [&] {
             main.ScriptingIDEMenuItem->trigger();
             return static_cast<QWidget *>(ScriptWnd);
         },
         centred},
        {"batch TIFF",
         [&] {
             return shown(new TBatchTIFFDlg(windows->fileMngr.fileList(),
                                            windows->fileMngr.WindowFactory(), &main));
         }},
        {"ROI plot",
         [&] {
             TViewer *viewer = viewersOf(doc)[0];
             viewer->ROIList.AddRectangularROI(0, {4, 4, 12, 10}, 0xFF);
             ROIPlots::plotHandler()(ROIPlots::TimeCourse(*doc, viewer->ROIList, 0, 0,
                                                          doc->FrameCount() - 1,
                                                          viewer->windowTitle()));
             settle();
             return roiPlot();
         }},
        {"ROI plot axes", [&] { return shown(new TROIAxisDlg(static_cast<TROIFrm *>(roiPlot()))); },
         centred},
        {"plot ROI", [&] { return shown(new TPlotROIDlg(&main)); }, centred},
        {"progress",
         [&] {
             auto *form = new TProgressForm(&main);
             owned.emplace_back(form);
             form->InitProgress(100);
             form->ShowProgress();
             return form;
         },
         centred},
        {"button names", [&] { return shown(new TRenameBtnFrm({}, &main)); }, centred},
        {"breakpoints", [&] { return shown(new TBreakpointDlg(breakpoints, {}, &main)); }},
        {"evaluate", [&] { return shown(new TEvalForm(&main)); }},
        {"variables", [&] { return shown(new TVariablesForm({}, QString(), &main)); }},
        {"frame operation", [&] { return shown(new TOpFrameDlg(&main)); }, centred},
        // The dialogs that Qt centres over their parent, the strip or a
        // document's window, are kept below the strip and on the screen.
        {"cloud storage settings", [&] { return shown(new TCloudSettingsDlg(&main)); }},
        {"start Matlab", [&] { return shown(new TOptDlg(&main)); }},
        {"about", [&] { return shown(new TAboutForm(&main)); }},
        {"error box of the strip",
         [&] {
             return shown(new QMessageBox(
                 QMessageBox::Critical, QStringLiteral("Error"),
                 QStringLiteral(
                     "Operation not possible.\r\nDestination workspace has different frame size."),
                 QMessageBox::Ok, &main));
         }},
        {"comments box of the strip", [&] { return shown(new QInputDialog(&main)); }},
        {"save dialog of the video window",
         [&] {
             QWidget *video =
                 topLevel([](QWidget *w) { return qobject_cast<TVideoWnd *>(w) != nullptr; });
             return shown(
                 new QFileDialog(video ? video : &main, QStringLiteral("Create AVI File")));
         }},
    };
    const QRect area = PlacementArea(main.screen());
    ASSERT_GT(area.top(), main.frameGeometry().bottom());
    // A window centred before its frame is known is off by up to half a title
    // bar and a border.
    const int slack = main.style()->pixelMetric(QStyle::PM_TitleBarHeight) / 2 +
                      (main.geometry().left() - main.frameGeometry().left()) + 1;
    for (const auto &[name, open, centredRow] : rows) {
        QWidget *w = open();
        ASSERT_NE(w, nullptr) << name;
        settle();
        EXPECT_TRUE(w->isVisible()) << name;
        const QRect frame = w->frameGeometry();
        EXPECT_TRUE(area.contains(frame))
            << name << ": " << frame.x() << "," << frame.y() << " " << frame.width() << " x "
            << frame.height() << " in " << area.x() << "," << area.y() << " " << area.width()
            << " x " << area.height();
        if (centredRow) {
            EXPECT_LE(qAbs(frame.center().x() - area.center().x()), slack) << name;
            EXPECT_LE(qAbs(frame.center().y() - area.center().y()), slack) << name;
        }
    }
    owned.clear();
    main.close();
    settle();
}

// Whether anything answers the item's trigger: a command that a user can
// click must do something.
bool answersTrigger(QAction *action)
{
    // receivers() is QObject's own; a class of ours reaches it for the item.
    struct Peek : QObject
    {
        static int receiversOf(const QObject *o, const char *signal)
        {
            return static_cast<const Peek *>(o)->receivers(signal);
        }
    };
    return action->menu() || Peek::receiversOf(action, SIGNAL(triggered(bool))) > 0 ||
           Peek::receiversOf(action, SIGNAL(toggled(bool))) > 0;
}

// The windows of a data file opened as the program opens one (its viewer,
// oscilloscope and video window, and the program's FRET window): every
// command of their menus is built and does something when triggered.
TEST_F(ShellWindowsTest, EveryMenuCommandOfTheFilesWindowsIsBuilt)
{
    auto windows = startWith("first.qyf");
    ASSERT_EQ(windows->fileMngr.fileList().Count(), 1);
    TJovFile *doc = windows->fileMngr.fileList().JovFiles(0);
    std::vector<std::pair<QString, const TCommandList *>> lists;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *v = qobject_cast<TViewer *>(w); v && v->mpFile == doc)
            lists.emplace_back(QStringLiteral("viewer"), &v->Commands());
        if (auto *s = qobject_cast<TScope *>(w); s && s->Document() == doc)
            lists.emplace_back(QStringLiteral("oscilloscope"), &s->Commands());
        if (auto *v = qobject_cast<TVideoWnd *>(w); v && v->Document() == doc)
            lists.emplace_back(QStringLiteral("video window"), &v->Commands());
    }
    // The FRET window is made at its first use, as the viewer's command makes it.
    TFRETWindow *fret = TheFRETWindow();
    ASSERT_NE(fret, nullptr);
    lists.emplace_back(QStringLiteral("FRET window"), &fret->Commands());
    EXPECT_GE(lists.size(), 3u);
    for (const auto &[window, commands] : lists) {
        QStringList unbuilt, silent;
        for (QAction *a : commands->items()) {
            if (!commands->built(a))
                unbuilt << a->text();
            else if (!answersTrigger(a))
                silent << a->text();
        }
        EXPECT_TRUE(unbuilt.isEmpty()) << window.toStdString() << ": not built: "
                                       << unbuilt.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(silent.isEmpty()) << window.toStdString() << ": nothing answers: "
                                      << silent.join(QStringLiteral(", ")).toStdString();
    }
    windows->mainform.close();
    settle();
}

// Every dialog of a set or bounded width is wide enough for its caption as
// the window manager draws it in the title bar, the file's name included,
// and no wider than the screen for a caption longer than that.
TEST_F(ShellWindowsTest, DialogsAreWideEnoughForTheirCaptions)
{
    auto windows = startWith("a rather long experiment name, second cell, third session.qyf");
    ASSERT_EQ(windows->fileMngr.fileList().Count(), 1);
    TJovFile *doc = windows->fileMngr.fileList().JovFiles(0);
    TMainform &main = windows->mainform;
    const std::vector<std::pair<const char *, std::function<QWidget *()>>> rows{
        {"scope settings", [&] { return new TscopeSettings(&main); }},
        {"panel settings", [&] { return new TpanelSettings(&main); }},
        {"copy analog data", [&] { return new TCopyAnalogDlg(&main); }},
        {"plot ROI", [&] { return new TPlotROIDlg(&main); }},
        {"progress", [&] { return new TProgressForm(&main); }},
        {"TIFF options", [&] { return new TTIFFOptDlg(&main); }},
        {"AVI options", [&] { return new TAVIOptDlg(&main); }},
        {"Octave busy", [&] { return new TOctaveBusyBox(nullptr, &main); }},
        {"start Matlab", [&] { return new TOptDlg(&main); }},
        {"about", [&] { return new TAboutForm(&main); }},
        {"file properties",
         [&] {
             auto *d = new TFileProperties({}, &main);
             d->InitPropDlg(doc);
             return d;
         }},
        // Captioned again while shown, with more than the screen could hold.
        {"frame operation",
         [&] {
             auto *d = new TOpFrameDlg(&main);
             d->show();
             d->SetCaption(QStringLiteral("Subtract the background of every frame ").repeated(8));
             return d;
         }},
    };
    const int screenWidth = main.screen()->availableGeometry().width();
    int shot = 0;
    for (const auto &[name, make] : rows) {
        std::unique_ptr<QWidget> d(make());
        d->show();
        settle();
        // On a real X server with a window manager, the title bar is kept for a look.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QTest::qWaitForWindowExposed(d.get());
            QTest::qWait(300);
            const QString out = qEnvironmentVariable("ORLIX_SCREENSHOT_DIR", m_dir.path());
            d->screen()
                ->grabWindow(0, d->frameGeometry().x(), d->frameGeometry().y(),
                             d->frameGeometry().width(), d->frameGeometry().height())
                .save(QDir(out).filePath(QStringLiteral("caption_%1.png").arg(++shot)));
        }
        EXPECT_GE(d->width(), std::min(CaptionWidth(d->windowTitle()), screenWidth * 9 / 10))
            << name << " \"" << d->windowTitle().toStdString() << "\"";
        EXPECT_LE(d->frameGeometry().width(), screenWidth) << name;
    }
    main.close();
    settle();
}

} // namespace
