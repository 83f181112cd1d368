// Every dialog and prompt that a viewer-tier window's commands open, with the
// document closed from outside while it is up (QELFile.Close through the
// automation object, and the file manager's "Close File"), then answered with
// OK and with Cancel: no crash, nothing written, no box after the close, and
// the next file opens. The windows that show no document (the ROI plot, the
// script window and the cloud browser) are closed themselves from outside
// instead, as the main window's Close and the program's shutdown close them.
// The commands come from the windows' own menus; the area statistics dialog,
// which a mouse drag opens, and the buttons that open a dialog are added to
// them. Built as a program of its own so that CTest also runs it under
// valgrind.

#include "shell/tshellwindows.h"

#include "cloud/tclouddownloaddlg.h"
#include "cloud/tcloudtransfermanager.h"
#include "common/widgets/promptservice.h"
#include "datafile/tdocumentrequests.h"
#include "datafile/tfilelist.h"
#include "datafile/tjovfile.h"
#include "datafile/tqelfile.h"
#include "platform/com/comptr.h"
#include "platform/jscript/jscriptmodule.h"
#include "scripting/autoappu.h"
#include "scripting/tautoorlix.h"
#include "scripting/tscriptingstatus.h"
#include "scripting/tscriptmodel.h"
#include "scripting/widgets/tscriptdebugger.h"
#include "scripting/widgets/tscriptwnd.h"
#include "shell/samplefile.h"
#include "shell/startup.h"
#include "shell/tmainform.h"
#include "viewer/fret/tfretwindow.h"
#include "viewer/image/tviewer.h"
#include "viewer/roiplot/roiplotdata.h"
#include "viewer/roiplot/troifrm.h"
#include "viewer/scope/tscope.h"
#include "viewer/video/tvideownd.h"

#include "cloudemulators.h"
#include "shellfixture.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <set>

namespace {

using namespace std::chrono_literals;

// Window: the window itself is closed, for the windows that show no document.
enum class Closer { Automation, FileManager, Window };
enum class Answer { Accept, Cancel };

const char *name(Closer c)
{
    return c == Closer::Automation ? "QELFile.Close"
           : c == Closer::FileManager ? "Close File"
                                      : "window closed";
}
const char *name(Answer a)
{
    return a == Answer::Accept ? "OK" : "Cancel";
}

// The windows that lose what they work on when they close themselves.
bool showsNoDocument(const QString &kind)
{
    return kind == "roi plot" || kind == "script" || kind == "debugger";
}

// The viewer's property that lists its commands enabled before it had a ROI.
constexpr const char *kWithoutROI = "orlixTestCommandsWithoutROI";

// One way into a dialog: a window of the document and how to open it there.
struct Entry
{
    QString window;
    QString command;
    std::function<void(QWidget *window, TJovFile *doc)> open;
};

class ModalCloseTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        Startup::ChooseUser(TCommandLine::parse({"/Automation"}), [] {});
        m_windows = std::make_unique<TShellWindows>(TCommandLine::parse({}));
        // JScript's engine from the module beside the program, as the program has it.
        orlix::jscript::registerEngineModule(QStringLiteral(ORLIX_JSCRIPT_MODULE_DIR));
        m_windows->Show();
        settle();
        m_app = TAutoOrlix::CreateForClient();
    }
    void TearDown() override
    {
        m_app.reset();
        m_windows->mainform.close();
        settle();
        m_windows.reset();
        settle();
        ShellTest::TearDown();
    }

    // A fresh data file, opened as a user would: its viewer, oscilloscope and video window.
    TJovFile *openNext()
    {
        const QString path = m_dir.file(QStringLiteral("data%1.qyf").arg(++m_files));
        QString error;
        EXPECT_TRUE(SampleFile::Write(path, {32, 24, 4, 16, 12, 10}, error)) << error.toStdString();
        m_written.insert(QFileInfo(path).fileName());
        TJovFile *doc = TDocumentRequests::PostAndWait(orlix::WM_OPENQELFILE, 0, 0, path);
        settle();
        return doc;
    }
    // The document's window of the given kind; the FRET window bound to its
    // viewer, a new time course plot of a ROI in its viewer, the script window.
    QWidget *windowOf(TJovFile *doc, const QString &kind)
    {
        if (kind == "fret") {
            auto *viewer = static_cast<TViewer *>(windowOf(doc, "viewer"));
            if (QAction *a = viewer ? commandOf(viewer, "FRET Window...") : nullptr)
                a->trigger();
            settle();
            TFRETWindow *fret = m_windows->fretWindow.get();
            return viewer && fret && fret->Viewer() == viewer && fret->isVisible() ? fret : nullptr;
        }
        if (kind == "viewer with a ROI") {
            auto *viewer = static_cast<TViewer *>(windowOf(doc, "viewer"));
            if (!viewer)
                return nullptr;
            // The menu bar's commands of a viewer without a ROI.
            QStringList before;
            for (QAction *a : commandsOf(viewer))
                before << a->text();
            viewer->setProperty(kWithoutROI, before);
            viewer->ROIList.AddRectangularROI(0, {4, 4, 12, 10}, 0xFF);
            viewer->ROIList.SetSelectedROIIndex(0);
            viewer->UpdateROIMenu();
            return viewer;
        }
        if (kind == "roi plot") {
            auto *viewer = static_cast<TViewer *>(windowOf(doc, "viewer"));
            if (!viewer)
                return nullptr;
            viewer->ROIList.AddRectangularROI(0, {4, 4, 12, 10}, 0xFF);
            const std::set<QWidget *> before = plotWindows();
            ROIPlots::plotHandler()(ROIPlots::TimeCourse(*doc, viewer->ROIList, 0, 0,
                                                         doc->FrameCount() - 1,
                                                         viewer->windowTitle()));
            settle();
            for (QWidget *w : plotWindows())
                if (!before.count(w))
                    return w;
            return nullptr;
        }
        if (kind == "script") {
            // A script window closed by the previous row goes first.
            orlix::test::waitFor(
                [] {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    return !ScriptWnd || ScriptWnd->isVisible();
                },
                30s);
            if (!ScriptWnd)
                m_windows->mainform.ScriptingIDEMenuItem->trigger();
            // A run that an earlier command started (or stopped at a break) ends.
            else if (ScriptWnd->ScriptInProgress())
                ScriptWnd->EndScriptBtn->trigger();
            const bool ready = orlix::test::waitFor(
                [this] {
                    return ScriptWnd && m_windows->mainform.ScriptingStatus() == scsReady &&
                           ScriptWnd->ComboBox1->count() > 1;
                },
                60s);
            return ready && ScriptWnd->isVisible() ? ScriptWnd : nullptr;
        }
        if (kind == "debugger")
            return scriptAtBreak();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (kind == "viewer")
                if (auto *v = qobject_cast<TViewer *>(w); v && v->mpFile == doc && !v->Closing())
                    return v;
            if (kind == "oscilloscope")
                if (auto *s = qobject_cast<TScope *>(w); s && s->Document() == doc)
                    return s;
            if (kind == "video")
                if (auto *v = qobject_cast<TVideoWnd *>(w); v && v->Document() == doc)
                    return v;
        }
        return nullptr;
    }
    // The script window with a run stopped at a breakpoint in button 1's
    // procedure, after a press of the button.
    QWidget *scriptAtBreak()
    {
        auto *w = static_cast<TScriptWnd *>(windowOf(nullptr, "script"));
        if (!w)
            return nullptr;
        w->ShowSection(1);
        w->SynEdit1->setText("Sub Application_Btn1_Click()\r\n  Dim x : x = 1\r\n  x = x + 2\r\n"
                             "  WriteMessage \"b1 \" & x\r\nEnd Sub");
        w->SynEdit1->setCursorPosition(2, 0);
        if (!w->Debugger()->HasBreakpoints())
            commandOf(w, "&Add/Remove Breakpoint...")->trigger();
        w->ShowSection(0);
        w->SynEdit1->setText("WriteMessage \"ready\"");
        m_windows->mainform.StartScriptBtnClick();
        if (!orlix::test::waitFor([w] { return w->MessageMemo->toPlainText().contains("ready"); },
                                 60s))
            return nullptr;
        AutoAppu::FireEvent(1);
        const bool stopped = orlix::test::waitFor(
            [w] { return ScriptWnd == w && w->CurrentExecutionScripletLine() == 2; }, 60s);
        return stopped ? w : nullptr;
    }
    static std::set<QWidget *> plotWindows()
    {
        std::set<QWidget *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TROIFrm *>(w) && w->isVisible())
                out.insert(w);
        return out;
    }
    static QAction *commandOf(QWidget *window, const QString &caption)
    {
        for (QAction *a : commandsOf(window))
            if (a->text() == caption)
                return a;
        return nullptr;
    }
    // Closes doc (or window) from outside while one of its prompts or dialogs is up.
    void closeFromOutside(TJovFile *doc, Closer closer, QWidget *window = nullptr)
    {
        if (closer == Closer::Window) {
            if (window)
                window->close();
        } else if (closer == Closer::Automation) {
            // The document's own automation object, as a script or a client holds it.
            orlix::com::ComPtr<IQELFile> file(doc->AutoFile());
            ASSERT_TRUE(file);
            ASSERT_EQ(file->Close(), S_OK);
        } else {
            selectInFileManager(doc);
            // The file manager asks first; the user says Yes.
            m_prompts.answer(mrYes);
            m_windows->fileMngr.CloseFileBtn->click();
        }
        settle();
    }
    void selectInFileManager(TJovFile *doc)
    {
        TFileMngr &mngr = m_windows->fileMngr;
        mngr.TeSPageControl1->setCurrentWidget(mngr.OpenedFilePage);
        for (int i = 0; i < mngr.ListBox1->topLevelItemCount(); ++i)
            if (TFileMngr::ItemFileName(mngr.ListBox1->topLevelItem(i)) == doc->Filename())
                mngr.ListBox1->setCurrentItem(mngr.ListBox1->topLevelItem(i));
    }
    // Every enabled menu command of the window, submenus included.
    static std::vector<QAction *> commandsOf(QWidget *window)
    {
        std::vector<QAction *> out;
        std::function<void(QMenu *)> walk = [&](QMenu *menu) {
            for (QAction *a : menu->actions()) {
                if (a->menu())
                    walk(a->menu());
                else if (!a->isSeparator() && a->isEnabled())
                    out.push_back(a);
            }
        };
        for (QMenuBar *bar : window->findChildren<QMenuBar *>())
            for (QAction *a : bar->actions())
                if (a->menu())
                    walk(a->menu());
        return out;
    }
    std::set<QString> filesInScratch() const
    {
        std::set<QString> out;
        for (const QString &f : QDir(m_dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot))
            out.insert(f);
        return out;
    }

    // Runs one row: opens entry on a fresh file; at its first prompt or dialog
    // the file closes, then the prompt is answered. False when the command
    // opened no prompt or dialog at all.
    bool runRow(const Entry &entry, Closer closer, Answer answer)
    {
        const bool noDocument = entry.window == "script" || entry.window == "debugger";
        TJovFile *doc = noDocument ? nullptr : openNext();
        if (!doc && !noDocument) {
            ADD_FAILURE() << "the next file did not open";
            return false;
        }
        QPointer<QWidget> window = windowOf(doc, entry.window);
        if (!window) {
            ADD_FAILURE() << "no " << entry.window.toStdString();
            return false;
        }
        const std::set<QString> before = filesInScratch();
        bool waited = false, inside = false;
        std::size_t recordsAtClose = 0;
        const auto onWait = [&] {
            if (inside || waited)
                return false;
            inside = waited = true;
            closeFromOutside(doc, closer, window);
            recordsAtClose = m_prompts.records().size();
            inside = false;
            return true;
        };
        m_prompts.whileShown([&](const PromptRecord &) {
            if (!onWait())
                return;
            // The prompt's own answer, taken once this returns.
            if (answer == Answer::Accept)
                m_prompts.answerFile(m_dir.file("written.out"));
            else
                m_prompts.cancel();
        });
        // A dialog shown with exec(): closed from outside, then pressed.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || inside || !onWait())
                return;
            if (dialog && dialog->isVisible())
                answer == Answer::Accept ? dialog->accept() : dialog->reject();
        });
        poll.start(5);
        const std::size_t recordsBefore = m_prompts.records().size();
        entry.open(window, doc);
        poll.stop();
        m_prompts.whileShown(nullptr);
        settle();
        if (!waited) {
            // No wait: the command ran to its end; the file and a plot go the
            // ordinary way (the script window stays for the next command).
            if (doc && m_windows->fileMngr.fileList().IndexOfFile(doc) >= 0)
                closeFromOutside(doc, closer == Closer::Window ? Closer::Automation : closer);
            if (window && entry.window == "roi plot")
                window->close();
            settle();
            return false;
        }
        const std::set<QString> after = filesInScratch();
        for (const QString &f : after)
            EXPECT_TRUE(before.count(f)) << "written after the close: " << f.toStdString();
        EXPECT_EQ(m_prompts.records().size(), recordsAtClose)
            << "a box after the close: "
            << m_prompts.records().back().caption.toStdString() << " "
            << m_prompts.records().back().text.toStdString();
        EXPECT_GT(recordsAtClose + 1, recordsBefore);
        if (closer == Closer::Window) {
            EXPECT_TRUE(!window || !window->isVisible()) << "the window stayed";
            if (doc)
                closeFromOutside(doc, Closer::Automation);
        } else {
            EXPECT_EQ(m_windows->fileMngr.fileList().IndexOfFile(doc), -1);
        }
        EXPECT_EQ(m_prompts.pendingAnswers(), 0u);
        while (m_prompts.pendingAnswers() > 0)
            PromptService::messageDlg({}, mtInformation, {mbOK});
        return true;
    }

    // The table over the windows' commands: every command that waits, each
    // closer, each answer (with ORLIX_MODALCLOSE_DIAGONAL set, as under
    // valgrind, only QELFile.Close with OK and Close File with Cancel).
    // Returns the number of rows run.
    int runTable(const QString &kind, std::vector<Entry> extra = {},
                 std::vector<QAction *> (*commands)(QWidget *window) = &commandsOf)
    {
        TJovFile *doc = kind == "script" || kind == "debugger" ? nullptr : openNext();
        QPointer<QWidget> window = windowOf(doc, kind);
        if (!window) {
            ADD_FAILURE() << "no " << kind.toStdString();
            return 0;
        }
        std::vector<Entry> entries = std::move(extra);
        // A command is found again by its caption and, where captions repeat
        // ("&Script" under New and under Save), by how many came before it.
        std::map<QString, int> seen;
        for (QAction *a : commands(window)) {
            const QString caption = a->text();
            const int nth = seen[caption]++;
            entries.push_back({kind, caption, [caption, nth, commands](QWidget *w, TJovFile *) {
                                   int n = 0;
                                   for (QAction *b : commands(w))
                                       if (b->text() == caption && n++ == nth) {
                                           b->trigger();
                                           return;
                                       }
                               }});
        }
        if (doc)
            closeFromOutside(doc, Closer::Automation);
        if (window && kind == "roi plot")
            window->close();
        settle();
        const std::vector<Closer> closers =
            showsNoDocument(kind) ? std::vector<Closer>{Closer::Window}
                                  : std::vector<Closer>{Closer::Automation, Closer::FileManager};
        int rows = 0;
        for (const Entry &e : entries) {
            bool first = true;
            for (const Closer closer : closers)
                for (const Answer answer : {Answer::Accept, Answer::Cancel}) {
                    // Under valgrind one answer per closer: OK for QELFile.Close
                    // and for a closed window, Cancel for Close File.
                    if (diagonal() && (closer == Closer::FileManager) == (answer == Answer::Accept))
                        continue;
                    SCOPED_TRACE(kind.toStdString() + " / " + e.command.toStdString() + " / " +
                                 name(closer) + " / " + name(answer));
                    const bool waited = runRow(e, closer, answer);
                    // A command that opens nothing is no row of the table.
                    if (first && !waited)
                        goto next;
                    if (first)
                        std::cout << "  " << kind.toStdString() << ": " << e.command.toStdString()
                                  << std::endl;
                    first = false;
                    ++rows;
                }
        next:;
        }
        // The program goes on: the next file opens with its viewer.
        TJovFile *last = openNext();
        EXPECT_NE(last, nullptr);
        EXPECT_NE(windowOf(last, "viewer"), nullptr);
        std::cout << kind.toStdString() << ": " << rows << " rows" << std::endl;
        return rows;
    }

    static bool diagonal() { return qEnvironmentVariableIsSet("ORLIX_MODALCLOSE_DIAGONAL"); }

    std::unique_ptr<TShellWindows> m_windows;
    orlix::com::ComPtr<TAutoOrlix> m_app;
    ScriptedPrompts m_prompts;
    std::set<QString> m_written;
    int m_files = 0;
};

TEST_F(ModalCloseTest, ViewerCommands)
{
    // The area statistics dialog opens from a drag of the "Area Stats" tool.
    const Entry areaStats{"viewer", "Area Stats (drag)", [](QWidget *w, TJovFile *) {
                              auto *v = static_cast<TViewer *>(w);
                              for (QAction *a : v->findChildren<QAction *>())
                                  if (a->text() == "Area Stats" && !a->isChecked())
                                      a->trigger();
                              QWidget *area = v->PictureArea();
                              const QPoint from(v->chRect[0].left + 2, v->chRect[0].top + 2);
                              const QPoint to(v->chRect[0].left + 12, v->chRect[0].top + 10);
                              QTest::mousePress(area, Qt::LeftButton, {}, from);
                              QTest::mouseMove(area, to);
                              QTest::mouseRelease(area, Qt::LeftButton, {}, to);
                          }};
    EXPECT_GT(runTable("viewer", {areaStats}), 0);
}

// The file manager's dialogs that show a document: its properties, and the
// template channel of a new workspace.
TEST_F(ModalCloseTest, FileManagerDialogs)
{
    const auto button = [this](QToolButton *TFileMngr::*b) {
        return [this, b](QWidget *, TJovFile *doc) {
            selectInFileManager(doc);
            (m_windows->fileMngr.*b)->click();
        };
    };
    const std::vector<Entry> dialogs = {
        {"viewer", "File Properties", button(&TFileMngr::TeSpeedButton2)},
        {"viewer", "New Workspace", button(&TFileMngr::newWorkspaceButton)},
    };
    int rows = 0;
    for (const Entry &e : dialogs)
        for (const Closer closer : {Closer::Automation, Closer::FileManager})
            for (const Answer answer : {Answer::Accept, Answer::Cancel}) {
                if (diagonal() && (closer == Closer::Automation) != (answer == Answer::Accept))
                    continue;
                SCOPED_TRACE(e.command.toStdString() + " / " + name(closer) + " / " + name(answer));
                EXPECT_TRUE(runRow(e, closer, answer)) << "no dialog came up";
                ++rows;
            }
    std::cout << "file manager: " << rows << " rows" << std::endl;
    EXPECT_NE(windowOf(openNext(), "viewer"), nullptr);
}

// The FRET window bound to a viewer: its menus and the two colour buttons.
// The viewer's right-button menu of a ROI, and the commands that a ROI,
// selected, enables on its "&ROIs" menu (the rest are the viewer's own rows).
TEST_F(ModalCloseTest, ViewerROICommands)
{
    EXPECT_GT(runTable("viewer with a ROI", {},
                       [](QWidget *w) {
                           auto *v = static_cast<TViewer *>(w);
                           std::vector<QAction *> out;
                           // The menu bar's other commands are the viewer's own rows.
                           const QStringList without = v->property(kWithoutROI).toStringList();
                           std::vector<std::pair<QMenu *, bool>> menus{{v->PopupMenu2, false}};
                           for (QMenuBar *bar : v->findChildren<QMenuBar *>())
                               for (QAction *a : bar->actions())
                                   if (a->menu() && a->text() == "&ROIs")
                                       menus.emplace_back(a->menu(), true);
                           for (const auto &[menu, onBar] : menus)
                               for (QAction *a : menu->actions())
                                   if (!a->isSeparator() && !a->menu() && a->isEnabled() &&
                                       !(onBar && without.contains(a->text())))
                                       out.push_back(a);
                           return out;
                       }),
              0);
}

TEST_F(ModalCloseTest, FRETWindowCommands)
{
    std::vector<Entry> buttons;
    for (QPushButton *TFRETWindow::*b : {&TFRETWindow::ButtonColor3, &TFRETWindow::ButtonColor4})
        buttons.push_back({"fret", "colour button", [b](QWidget *w, TJovFile *) {
                               (static_cast<TFRETWindow *>(w)->*b)->click();
                           }});
    EXPECT_GT(runTable("fret", buttons), 0);
}

// A ROI's time course; the plot keeps its series, so the plot window itself
// is closed under its dialogs. Its commands are those of its menu bar and of
// its right-button menu.
TEST_F(ModalCloseTest, ROIPlotCommands)
{
    EXPECT_GT(runTable("roi plot", {},
                       [](QWidget *w) {
                           std::vector<QAction *> out = commandsOf(w);
                           for (QAction *a : static_cast<TROIFrm *>(w)->PopupMenu1->actions())
                               if (!a->isSeparator() && !a->menu() && a->isEnabled() &&
                                   std::find(out.begin(), out.end(), a) == out.end())
                                   out.push_back(a);
                           return out;
                       }),
              0);
}

// The script window (its debugger's commands are on its Debug menu) and the
// main window's script commands of the File menu, with the script window
// closed from outside under each dialog.
TEST_F(ModalCloseTest, ScriptWindowCommands)
{
    EXPECT_GT(runTable("script", {},
                       [](QWidget *w) {
                           std::vector<QAction *> out = commandsOf(w);
                           for (QWidget *top : QApplication::topLevelWidgets())
                               if (auto *main = qobject_cast<TMainform *>(top))
                                   for (QAction *a : commandsOf(main))
                                       if (a->text().contains("Script") &&
                                           !a->text().contains("IDE"))
                                           out.push_back(a);
                           return out;
                       }),
              0);
}

// The debugger's commands at a breakpoint, and the abort question of
// Ctrl+F11, with the script window closed from outside under each dialog.
TEST_F(ModalCloseTest, ScriptDebuggerCommands)
{
    const Entry abortKey{"debugger", "Ctrl+F11", [](QWidget *w, TJovFile *) {
                             QTest::keyClick(w, Qt::Key_F11, Qt::ControlModifier);
                         }};
    EXPECT_GT(runTable("debugger", {abortKey},
                       [](QWidget *w) {
                           std::vector<QAction *> out;
                           for (QAction *a : static_cast<TScriptWnd *>(w)->DebugMenu->actions())
                               if (!a->isSeparator() && !a->menu() && a->isEnabled())
                                   out.push_back(a);
                           return out;
                       }),
              0);
}

// The cloud browser that the file manager's "Download" opens, on the S3
// emulator: every command of its two right-button menus, with the cloud side
// at the list of buckets and in a bucket, the local side in a folder holding
// the bucket's file, a file (or the bucket) selected on both sides. At its box
// the browser itself is closed from outside, as the program's shutdown closes
// it, then the box is answered: nothing is written on either side.
TEST_F(ModalCloseTest, CloudBrowserCommands)
{
    CloudEmulators emulators;
    if (const QString error = emulators.startS3(); !error.isEmpty())
        GTEST_SKIP() << "emulator cannot start: " << error.toStdString();
    const QString access = QLatin1String(CloudEmulators::kS3Access);
    const QString secret = QLatin1String(CloudEmulators::kS3Secret);
    TMainform &main = m_windows->mainform;
    main.cloudServiceName = "S3";
    main.cloudAccountName = access;
    main.cloudAccountID = secret;
    const QString local = m_dir.file("cloud");
    ASSERT_TRUE(QDir().mkpath(local));
    ASSERT_TRUE(orlix::test::writeFile(local + "/x.qyf", "local"));
    const auto waitTransfers = [] {
        CloudTransferManager().pool().waitForDone();
        settle();
    };
    const auto texts = [](const QListWidget *list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    };
    const auto select = [](QListWidget *list, const QString &text) {
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSelected(list->item(i)->text() == text);
    };
    {
        TCloudDownloadDlg setup("session", access, secret, "S3");
        setup.FormActivate();
        ASSERT_TRUE(setup.populator()->CreateContainer("bucket1"));
        setup.OpenCloudPath("bucket1", {});
        setup.OpenLocalPath(local);
        select(setup.LocalFilesList, "x.qyf");
        setup.UploadSelected();
        waitTransfers();
    }
    // The buckets and the first bucket's objects.
    const auto cloudState = [&] {
        TCloudDownloadDlg d("session", access, secret, "S3");
        d.FormActivate();
        QStringList out = texts(d.CloudFilesList);
        d.OpenCloudPath("bucket1", {});
        return out + texts(d.CloudFilesList);
    };
    const auto localState = [&] {
        return QDir(local).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    int rows = 0;
    // What both sides hold before the next row: what they held after the last.
    QStringList cloudBefore = cloudState(), localBefore = localState();
    for (const bool cloudPopup : {false, true})
        for (int index = 0, end = 0; !end; ++index) {
            bool commandFound = false, first = true;
            for (const bool inBucket : {false, true})
                for (const Answer answer : {Answer::Accept, Answer::Cancel}) {
                    if (end)
                        break;
                    if (diagonal() && answer == Answer::Cancel)
                        continue;
                    QString caption;
                    bool prompted = false;
                    std::size_t recordsAtClose = 0;
                    // In the browser's own loop once it is up and active.
                    QTimer::singleShot(0, [&] {
                        TCloudDownloadDlg *dlg = nullptr;
                        for (QWidget *w : QApplication::topLevelWidgets())
                            if (auto *d = qobject_cast<TCloudDownloadDlg *>(w); d && d->isVisible())
                                dlg = d;
                        if (!dlg) {
                            ADD_FAILURE() << "no cloud browser";
                            return;
                        }
                        QTest::qWaitForWindowActive(dlg, 2000);
                        dlg->OpenLocalPath(local);
                        if (inBucket)
                            dlg->OpenCloudPath("bucket1", {});
                        select(dlg->LocalFilesList, "x.qyf");
                        select(dlg->CloudFilesList, inBucket ? "x.qyf" : "bucket1");
                        dlg->updateCloudPopup();
                        QMenu *menu = cloudPopup ? dlg->cloudPopup : dlg->LocalPopup;
                        QList<QAction *> commands;
                        for (QAction *a : menu->actions())
                            if (!a->isSeparator())
                                commands << a;
                        if (index < commands.size()) {
                            commandFound = true;
                            caption = commands[index]->text();
                            m_prompts.whileShown([&](const PromptRecord &record) {
                                if (prompted)
                                    return;
                                prompted = true;
                                dlg->close();
                                recordsAtClose = m_prompts.records().size();
                                if (answer == Answer::Cancel)
                                    m_prompts.cancel();
                                else if (record.kind == PromptKind::Input)
                                    m_prompts.answerText("newbucket");
                                else
                                    m_prompts.answer(mrYes);
                            });
                            if (commands[index]->isEnabled())
                                commands[index]->trigger();
                            m_prompts.whileShown(nullptr);
                        }
                        // Without a box the browser closes the ordinary way.
                        if (dlg->isVisible())
                            dlg->reject();
                    });
                    const std::size_t recordsBefore = m_prompts.records().size();
                    m_windows->fileMngr.TeSpeedButton5->click();
                    waitTransfers();
                    // Past the menu's last command.
                    if (!commandFound) {
                        end = 1;
                        continue;
                    }
                    if (!prompted) {
                        // The command did its work: the sides may have changed.
                        cloudBefore = cloudState();
                        localBefore = localState();
                        continue;
                    }
                    SCOPED_TRACE(std::string("cloud browser / ") + caption.toStdString() +
                                 (inBucket ? " in the bucket / " : " at the buckets / ") +
                                 name(answer));
                    if (first)
                        std::cout << "  cloud browser: " << caption.toStdString() << std::endl;
                    first = false;
                    ++rows;
                    EXPECT_GT(recordsAtClose, recordsBefore);
                    EXPECT_EQ(m_prompts.records().size(), recordsAtClose)
                        << "a box after the close: " << m_prompts.records().back().text.toStdString();
                    EXPECT_EQ(m_prompts.pendingAnswers(), 0u);
                    EXPECT_EQ(localState(), localBefore);
                    EXPECT_EQ(cloudState(), cloudBefore);
                }
        }
    std::cout << "cloud browser: " << rows << " rows" << std::endl;
    EXPECT_GT(rows, 0);
    // The program goes on: the next file opens with its viewer.
    EXPECT_NE(windowOf(openNext(), "viewer"), nullptr);
}

// The boxes and dialogs as they really come up, not answered by the script:
// after QELFile.Close each closes with its document by itself. One that
// stayed is answered after three seconds (a file dialog with a name in the
// scratch folder): nothing may be written then either.
TEST_F(ModalCloseTest, RealDialogsCloseWithTheirDocument)
{
    struct Row
    {
        QString window;
        QString command;
        bool workspace; // a workspace is open, so that no question comes first
    };
    // The question about a workspace comes while none is open.
    const std::vector<Row> rows = {
        {"viewer", "Copy Frames...", false},
        {"viewer", "Copy Frames...", true},
        {"viewer", "Save Frame as Bitmap...", false},
        {"viewer", "Create &AVI Movie...", false},
        {"video", "Save Frame As Bitmap...", false},
        {"video", "Export as AVI file...", false},
        {"fret", "FF/BB delay...", false},
    };
    m_prompts.showDialogs(true);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.window.toStdString() + " / " + row.command.toStdString());
        TJovFile *doc = openNext();
        ASSERT_NE(doc, nullptr);
        TJovFile *workspace =
            row.workspace ? TDocumentRequests::PostAndWait(orlix::WM_CREATEWORKSPACE, 32, 24)
                          : nullptr;
        settle();
        QPointer<QWidget> window = windowOf(doc, row.window);
        ASSERT_NE(window, nullptr);
        QAction *command = commandOf(window, row.command);
        ASSERT_NE(command, nullptr) << "no such command";
        const std::set<QString> before = filesInScratch();
        QString shown;
        QPointer<QWidget> modal;
        bool closed = false, stayed = false;
        QElapsedTimer since;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!closed) {
                modal = QApplication::activeModalWidget();
                if (!modal)
                    return;
                shown = modal->windowTitle();
                closed = true;
                orlix::com::ComPtr<IQELFile> file(doc->AutoFile());
                EXPECT_EQ(file->Close(), S_OK);
                since.start();
                return;
            }
            if (!modal || !modal->isVisible()) {
                poll.stop();
                return;
            }
            if (since.elapsed() < 3000)
                return;
            // Left up: answered as a user would, to see what the answer does.
            stayed = true;
            poll.stop();
            if (auto *files = qobject_cast<QFileDialog *>(modal.data()))
                files->selectFile(m_dir.file("answered_late"));
            if (auto *dialog = qobject_cast<QDialog *>(modal.data()))
                dialog->accept();
        });
        poll.start(20);
        command->trigger();
        poll.stop();
        settle();
        EXPECT_TRUE(closed) << "no dialog came up";
        EXPECT_FALSE(stayed) << '"' << shown.toStdString() << "\" stayed up after the close";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        for (const QString &f : filesInScratch())
            EXPECT_TRUE(before.count(f)) << "written after the close: " << f.toStdString();
        EXPECT_EQ(m_windows->fileMngr.fileList().IndexOfFile(doc), -1);
        if (workspace && m_windows->fileMngr.fileList().IndexOfFile(workspace) >= 0) {
            orlix::com::ComPtr<IQELFile> file(workspace->AutoFile());
            EXPECT_EQ(file->Close(), S_OK);
            settle();
        }
    }
    m_prompts.showDialogs(false);
    EXPECT_NE(windowOf(openNext(), "viewer"), nullptr);
}

TEST_F(ModalCloseTest, OscilloscopeCommands)
{
    EXPECT_GT(runTable("oscilloscope"), 0);
}

TEST_F(ModalCloseTest, VideoWindowCommands)
{
    EXPECT_GT(runTable("video"), 0);
}

} // namespace
