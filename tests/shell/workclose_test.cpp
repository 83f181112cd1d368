// Every window that runs work in a nested loop or beside a worker thread, in
// the real program's windows, with the work held at a known step: Escape, a
// close from the window system (its close button, Alt+F4), a close of the
// window that started the work and a close of the document from outside.
// Each either stops the work as its Cancel or Abort does, or refuses while
// the work cannot stop; no work goes on for a window or document that went,
// and no dialog goes while its worker still uses what it holds.

#include "shell/tshellwindows.h"

#include "common/widgets/promptservice.h"
#include "datafile/filerecovery.h"
#include "datafile/tdocumentrequests.h"
#include "datafile/tfilelist.h"
#include "datafile/tjovfile.h"
#include "datafile/tqelfile.h"
#include "platform/com/comptr.h"
#include "scripting/tscriptingstatus.h"
#include "scripting/widgets/tscriptwnd.h"
#include "shell/samplefile.h"
#include "shell/startup.h"
#include "shell/tbatchtiffdlg.h"
#include "shell/tfilerecovdlg.h"
#include "shell/tsearchindexer.h"
#include "shell/tsearchpage.h"
#include "viewer/fret/tfretwindow.h"
#include "viewer/image/tviewer.h"
#include "viewer/video/tvideownd.h"
#include "viewerfixtures.h"

#include "shellwindowsfixture.h"
#include "testsupport.h"

#include <QDir>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>

#include <Qsci/qsciscintilla.h>

#include <atomic>
#include <functional>
#include <future>

namespace {

enum class Act {
    Escape,        // Escape pressed in the working window
    Close,         // the working window closed by the window system
    OwnerClose,    // the window that started the work closed (by the window system
                   // where no modal dialog blocks it, else by the program)
    DocumentClose, // QELFile.Close from a client on the document worked on
};

const char *name(Act a)
{
    switch (a) {
    case Act::Escape:
        return "Escape";
    case Act::Close:
        return "close";
    case Act::OwnerClose:
        return "owner's close";
    case Act::DocumentClose:
        return "QELFile.Close";
    }
    return "";
}

// As a key press reaches a window: its focus widget first.
void pressEscape(QWidget *window)
{
    QWidget *focus = window->focusWidget();
    QTest::keyClick(focus && focus->window() == window ? focus : window, Qt::Key_Escape);
}

// As the window system closes a window (its close button, Alt+F4).
void windowSystemClose(QWidget *window)
{
    ASSERT_TRUE(window->windowHandle());
    window->windowHandle()->close();
}

// Holds a worker thread at a known step until released; unhook takes the
// worker's hook away once it is released for good.
class HeldWorker
{
public:
    explicit HeldWorker(std::function<void()> unhook)
        : m_goOn(m_go.get_future().share()), m_unhook(std::move(unhook))
    {
    }
    ~HeldWorker()
    {
        release();
        m_unhook();
    }
    // On the worker: marks the step reached and waits for release().
    void hold()
    {
        m_reached = true;
        m_goOn.wait();
    }
    bool reached() const { return m_reached; }
    void release()
    {
        if (!m_released.exchange(true))
            m_go.set_value();
    }

private:
    std::promise<void> m_go;
    std::shared_future<void> m_goOn;
    std::atomic<bool> m_reached{false};
    std::atomic<bool> m_released{false};
    std::function<void()> m_unhook;
};

// Holds the recovery's worker before one step until released.
class HeldStep : public HeldWorker
{
public:
    explicit HeldStep(TRecoveryStep step) : HeldWorker([] { TFileRecovery::stepHook = {}; })
    {
        TFileRecovery::stepHook = [this, step](TRecoveryStep s) {
            if (s == step)
                hold();
            return true;
        };
    }
};

// Holds the search listing's worker once it has read a number of rows.
class HeldListing : public HeldWorker
{
public:
    explicit HeldListing(int rows) : HeldWorker([] { TSearchPage::rowHook = {}; })
    {
        TSearchPage::rowHook = [this, rows](int read) {
            if (read == rows)
                hold();
        };
    }
};

// Runs action once, from the event loop, when ready holds.
class WhenReady
{
public:
    WhenReady(std::function<bool()> ready, std::function<void()> action)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, ready, action] {
            if (!ready())
                return;
            m_poll.stop();
            m_done = true;
            action();
        });
        m_poll.start(0);
    }
    bool done() const { return m_done; }

private:
    QTimer m_poll;
    bool m_done = false;
};

class WorkCloseTest : public ShellWindowsTest
{
protected:
    TFileMngr &mngr() { return m_windows->fileMngr; }
    // The program's progress window once a run has made it.
    static QWidget *progressWindow() { return dynamic_cast<QWidget *>(ProgressFormMade()); }
    static bool progressShown()
    {
        QWidget *w = progressWindow();
        return w && w->isVisible();
    }
    static int tiffPages(const QString &path)
    {
        return int(orlix::test::runProgram("tiffinfo", {path}).out.count("TIFF Directory"));
    }

    // A fresh data file of two channels of 24 frames, opened as a user would.
    TJovFile *openNext()
    {
        const QString path = m_dir.file(QStringLiteral("data%1.qyf").arg(++m_files));
        QString error;
        EXPECT_TRUE(SampleFile::Write(path, {32, 24, 24, 16, 12, 10}, error))
            << error.toStdString();
        TJovFile *doc = TDocumentRequests::PostAndWait(orlix::WM_OPENQELFILE, 0, 0, path);
        settle();
        return doc;
    }
    static TViewer *viewerOf(TJovFile *doc)
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *v = qobject_cast<TViewer *>(w); v && v->mpFile == doc && !v->Closing())
                return v;
        return nullptr;
    }
    static QAction *commandOf(QWidget *window, const QString &caption)
    {
        for (QMenu *m : window->findChildren<QMenu *>())
            for (QAction *a : m->actions())
                if (a->text() == caption)
                    return a;
        return nullptr;
    }
    // Starts the window's commands, one after the other, as from its menus.
    static std::function<void(QWidget *)> commands(QStringList captions)
    {
        return [captions](QWidget *window) {
            for (const QString &caption : captions) {
                QAction *action = commandOf(window, caption);
                ASSERT_TRUE(action && action->isEnabled()) << caption.toStdString();
                action->trigger();
            }
        };
    }
    void closeDocument(TJovFile *doc)
    {
        orlix::com::ComPtr<IQELFile> file(doc->AutoFile());
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Close(), S_OK);
    }
    bool isOpen(TJovFile *doc) { return mngr().fileList().IndexOfFile(doc) >= 0; }

    // On a dialog that the file manager shows modally: a modal dialog blocks
    // the window system's close of the file manager, so the program closes it.
    void actOnDialog(Act act, QDialog *dlg)
    {
        if (act == Act::Escape)
            pressEscape(dlg);
        else if (act == Act::Close)
            windowSystemClose(dlg);
        else
            mngr().close();
    }

public:
    // ---- the rows ----

    // File recovery: the worker rewrites a copy of the file; nothing can stop
    // it halfway, so the dialog stays until it is done, and the original is
    // untouched while it is held.
    void Recovery(Act act)
    {
        const QString path = m_dir.file("damaged.qyf");
        writeDamagedFile(path, 1, 3);
        const QByteArray before = orlix::test::readFile(path);
        HeldStep held(TRecoveryStep::Copy);
        prompts().answerFile(path);
        prompts().answer(mrOK);  // the list's error box
        prompts().answer(mrYes); // the recovery question
        QPointer<TFilerecovdlg> dlg;
        WhenReady start(
            [&] {
                dlg = qobject_cast<TFilerecovdlg *>(QApplication::activeModalWidget());
                return dlg && dlg->isVisible();
            },
            [&] {
                dlg->widthEdit->setValue(16);
                dlg->heightEdit->setValue(16);
                dlg->startButton->click();
            });
        WhenReady hold([&] { return held.reached(); },
                       [&] {
                           actOnDialog(act, dlg);
                           settle();
                           EXPECT_TRUE(dlg && dlg->isVisible()) << "the dialog went";
                           EXPECT_EQ(orlix::test::readFile(path), before);
                           EXPECT_FALSE(QFile::exists(path + ".bak"));
                           held.release();
                       });
        mngr().OpenDataFileButton->click();
        settle();
        ASSERT_TRUE(hold.done());
        ASSERT_TRUE(dlg);
        EXPECT_FALSE(dlg->isVisible());
        // The recovery ended as it does without a close meanwhile.
        EXPECT_EQ(orlix::test::readFile(path + ".bak"), before);
        EXPECT_EQ(prompts().records().size(), 3u);
        const int listed = mngr().fileList().IndexOf(path);
        if (act == Act::OwnerClose) {
            // The file manager that asked went: it opens nothing.
            EXPECT_EQ(listed, -1);
            mngr().show();
        } else {
            ASSERT_GE(listed, 0);
            closeDocument(mngr().fileList().JovFiles(listed));
        }
        settle();
        EXPECT_EQ(TFileList::IsJovFile(path), feOK);
        QFile::remove(path + ".bak");
    }

    // Batch TIFF export: held at the first file; every close acts as "Abort",
    // which ends the batch after that file.
    void BatchTIFF(Act act)
    {
        const QString folder = m_dir.file("batch");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        orlix::test::ViewerFile spec;
        spec.frames = 3;
        for (const char *f : {"a.qyf", "b.qyf", "c.qyf"})
            ASSERT_TRUE(orlix::test::writeViewerFile(QDir(folder).filePath(f), spec));
        const auto tifs = [&] { return QDir(folder).entryList({"*.TIF"}, QDir::Files); };
        QPointer<TBatchTIFFDlg> dlg;
        QStringList written;
        WhenReady start(
            [&] {
                dlg = mngr().BatchTIFFDlg;
                if (!dlg || !dlg->isVisible())
                    return false;
                if (dlg->Folder() != folder)
                    dlg->SetFolder(folder);
                auto *model = static_cast<QFileSystemModel *>(dlg->ShellListView1->model());
                return model->rowCount(dlg->ShellListView1->rootIndex()) == 3;
            },
            [&] {
                dlg->ShellListView1->selectAll();
                dlg->ExportBtn->click();
                written = tifs();
                EXPECT_TRUE(dlg->Aborted());
                if (act != Act::OwnerClose) {
                    EXPECT_TRUE(dlg->isVisible());
                    dlg->CloseBtn->click();
                }
            });
        WhenReady hold(
            [&] { return dlg && progressShown() && dlg->ExportingName->text() == "a.qyf"; },
            [&] {
                actOnDialog(act, dlg);
                EXPECT_TRUE(dlg->isVisible()) << "the dialog went";
            });
        mngr().TeSpeedButton1->click();
        settle();
        ASSERT_TRUE(hold.done());
        EXPECT_EQ(written, QStringList{"a.TIF"});
        EXPECT_EQ(tiffPages(QDir(folder).filePath("a.TIF")), 6) << "the file in hand is finished";
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_TRUE(prompts().records().empty());
        if (act == Act::OwnerClose)
            mngr().show();
    }

    // A command of a fresh document's viewer that loops under the progress
    // window; act comes at the loop's first count. Escape and a close of the
    // progress window are its Cancel; a close of the viewer or of its
    // document stops the loop likewise, and nothing is asked after them.
    // answers: what the command asks before its loop and, where it goes on
    // after a Cancel, after it.
    void UnderProgress(Act act, const QString &command, const std::function<void()> &answers,
                       const std::function<void()> &answersAfterCancel = {})
    {
        UnderProgressOf(
            act, [](TViewer *viewer) { return viewer; }, commands({command}), answers,
            answersAfterCancel);
    }
    // The same for a window bound to the viewer (ownerOf) that runs the loop.
    void UnderProgressOf(Act act, const std::function<QWidget *(TViewer *)> &ownerOf,
                         const std::function<void(QWidget *)> &start,
                         const std::function<void()> &answers,
                         const std::function<void()> &answersAfterCancel)
    {
        TJovFile *doc = openNext();
        ASSERT_TRUE(doc);
        QPointer<TViewer> viewer = viewerOf(doc);
        ASSERT_TRUE(viewer);
        QPointer<QWidget> owner = ownerOf(viewer);
        ASSERT_TRUE(owner);
        answers();
        const bool closed = act == Act::OwnerClose || act == Act::DocumentClose;
        if (!closed && answersAfterCancel)
            answersAfterCancel();
        std::size_t boxesAtAct = 0;
        WhenReady hold(&progressShown, [&] {
            switch (act) {
            case Act::Escape:
                pressEscape(progressWindow());
                break;
            case Act::Close:
                windowSystemClose(progressWindow());
                break;
            case Act::OwnerClose:
                windowSystemClose(owner);
                break;
            case Act::DocumentClose:
                closeDocument(doc);
                // Its request reaches the file manager during this pump.
                QCoreApplication::sendPostedEvents();
                EXPECT_FALSE(isOpen(doc));
                break;
            }
            boxesAtAct = prompts().records().size();
        });
        start(owner);
        settle();
        ASSERT_TRUE(hold.done());
        const auto *bar = progressWindow()->findChild<QProgressBar *>("ProgressBar1");
        EXPECT_GT(bar->maximum(), 1);
        EXPECT_EQ(bar->value(), 1) << "the loop stopped after its first step";
        EXPECT_FALSE(progressShown());
        if (closed)
            EXPECT_EQ(prompts().records().size(), boxesAtAct)
                << "a box after the close: " << prompts().records().back().text.toStdString();
        // The document keeps its oscilloscope and video window when its viewer goes.
        EXPECT_EQ(isOpen(doc), act != Act::DocumentClose);
        if (act == Act::OwnerClose)
            EXPECT_TRUE(!owner || !owner->isVisible()) << "the window stayed";
        else if (act != Act::DocumentClose)
            EXPECT_TRUE(owner && owner->isVisible());
        if (isOpen(doc))
            closeDocument(doc);
        settle();
    }

    void ViewerTIFFExport(Act act)
    {
        const QString out = m_dir.file("export.TIF");
        QFile::remove(out);
        UnderProgress(act, "Export Frames as a multi-page TIFF file...", [&] {
            acceptNextDialog(); // the export's options
            prompts().answerFile(out);
        });
        EXPECT_EQ(tiffPages(out), 2) << "one frame of two channels";
    }

    // The program's FRET window, bound to viewer by its command.
    QWidget *fretWindowOf(TViewer *viewer)
    {
        commandOf(viewer, "FRET Window...")->trigger();
        settle();
        TFRETWindow *fret = m_windows->fretWindow.get();
        return fret && fret->Viewer() == viewer && fret->isVisible() ? fret : nullptr;
    }

    // The FRET window outlives its viewer and reports on what it wrote (its
    // own tests hold that); these rows close the window itself.
    // The FRET window's movie of the ratio of its viewer's two channels.
    void FRETMovie(Act act)
    {
        const QString out = m_dir.file("ratio.AVI");
        QFile::remove(out);
        UnderProgressOf(
            act, [this](TViewer *viewer) { return fretWindowOf(viewer); },
            [](QWidget *fret) { static_cast<TFRETWindow *>(fret)->MakeAVIMovieClick(); },
            [&] {
                acceptNextDialog(); // the movie's options
                prompts().answerFile(out);
            },
            [&] { prompts().answer(mrOK); }); // "FRET movie saved."
    }

    // The FRET window's ratio file.
    void FRETRatioFile(Act act)
    {
        const QString out = m_dir.file("ratio.qyf");
        QFile::remove(out);
        UnderProgressOf(
            act, [this](TViewer *viewer) { return fretWindowOf(viewer); },
            [](QWidget *fret) { static_cast<TFRETWindow *>(fret)->MakeQYFDataFileClick(); },
            [&] { prompts().answerFile(out); },
            [&] { prompts().answer(mrNo); }); // the offer to open the file
    }

    void MotionCorrection(Act act)
    {
        const QString out = m_dir.file("corrected.qyf");
        QFile::remove(out);
        UnderProgress(
            act, "3x3 Low-Pass Filter...",
            [&] {
                prompts().answerFile(out);
                acceptNextDialog(); // the reference frame and channel
            },
            [&] { prompts().answer(mrNo); }); // the offer to open the file
        // The offer after a Cancel tells of the cancel and of what the file holds.
        if (act == Act::Escape || act == Act::Close) {
            ASSERT_FALSE(prompts().records().empty());
            EXPECT_TRUE(prompts().records().back().text.startsWith(
                "Motion correction was cancelled.\r\nThe file holds 1 of "))
                << prompts().records().back().text.toStdString();
        }
    }

    // The video window's movie of the document's behaviour video.
    void VideoAVIExport(Act act)
    {
        const QString out = m_dir.file("video.AVI");
        QFile::remove(out);
        UnderProgressOf(
            act,
            [](TViewer *viewer) -> QWidget * {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *v = qobject_cast<TVideoWnd *>(w);
                        v && v->Document() == viewer->mpFile)
                        return v;
                return nullptr;
            },
            commands({"Export as AVI file..."}),
            [&] {
                prompts().answerFile(out);
                acceptNextDialog(); // the movie's options
            },
            {});
    }

    // A copy of the document with its frames shifted by a pixel in X.
    void SaveShifted(Act act)
    {
        const QString out = m_dir.file("shifted.qyf");
        QFile::remove(out);
        UnderProgressOf(
            act, [](TViewer *viewer) { return viewer; },
            commands({"Manual Pixel X- Shifting...", "Save Shifted File..."}),
            [&] {
                prompts().answerText("1");
                prompts().answerFile(out);
            },
            {});
    }

    // A filter over every frame of the document, in place.
    void FrameFilter(Act act)
    {
        UnderProgress(act, "Sharpen", [] {});
    }

    void ViewerAVIExport(Act act)
    {
        const QString out = m_dir.file("movie.AVI");
        QFile::remove(out);
        UnderProgress(act, "Create &AVI Movie...", [&] {
            prompts().answerFile(out);
            acceptNextDialog(); // the movie's options
        });
    }

    // The search page's listing, held after its first batch of rows. Escape
    // closes nothing and the listing goes on to its end; the file manager's
    // close ends it as "Stop Display" does, keeping the rows already listed,
    // and the hourglass goes with it.
    void SearchListing(Act act)
    {
        TSearchIndexer indexer;
        QString error;
        ASSERT_TRUE(indexer.Open(m_dir.file(QStringLiteral("index%1.db").arg(++m_files)), error))
            << error.toStdString();
        m_windows->SetSearchIndexer(&indexer);
        TSearchPage *page = mngr().SearchPage();
        mngr().TeSPageControl1->setCurrentWidget(page);
        settle();
        ASSERT_TRUE(orlix::test::waitFor([&] { return !indexer.IsWalking(); }));
        constexpr int rows = 1000, batch = 64;
        ASSERT_TRUE(indexer.Index().begin(error));
        orlix::search::SearchRow row;
        row.extension = ".qyf";
        for (int i = 0; i < rows; ++i) {
            row.path = QString("/many/%1.qyf").arg(i, 4, 10, QChar('0'));
            ASSERT_TRUE(indexer.Index().put(row, error));
        }
        ASSERT_TRUE(indexer.Index().commit(error));

        HeldListing held(batch);
        WhenReady hold(
            [&] { return held.reached() && page->ListBox3->topLevelItemCount() == batch; },
            [&] {
                if (act == Act::Escape)
                    pressEscape(&mngr());
                else
                    windowSystemClose(&mngr());
                settle();
                EXPECT_EQ(mngr().isVisible(), act == Act::Escape);
                held.release();
            });
        page->TeButton1->click();
        ASSERT_TRUE(page->IsListing());
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
        ASSERT_TRUE(orlix::test::waitFor([&] { return !page->IsListing(); }));
        ASSERT_TRUE(hold.done());
        const int listed = act == Act::Escape ? rows : batch;
        EXPECT_EQ(page->ListBox3->topLevelItemCount(), listed);
        EXPECT_EQ(page->TeLabel1->text(), QString("%1 files found").arg(listed));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(prompts().records().empty());
        m_windows->SetSearchIndexer(nullptr);
        page->ClearSearchListClick();
        mngr().TeSPageControl1->setCurrentIndex(0);
        mngr().show();
        settle();
    }

    // A script run in the script window, a loop that never ends (End Script
    // cannot stop it). The window is an editor: Escape closes nothing and the
    // run goes on. A close from the window system (of the window that started
    // the run) says the run will be terminated, ends it and the window goes
    // with its engine.
    void ScriptRun(Act act)
    {
        m_windows->mainform.ScriptingIDEMenuItem->trigger();
        ASSERT_TRUE(orlix::test::waitFor([&] {
            return ScriptWnd && m_windows->mainform.ScriptingStatus() == scsReady &&
                   ScriptWnd->ComboBox1->count() == 11;
        }));
        QPointer<TScriptWnd> w = ScriptWnd;
        ASSERT_TRUE(w->VBScriptChecked());
        w->SynEdit1->setText("WriteMessage \"looping\"\r\nDo: Loop");
        const auto paneHas = [&](const QString &line) {
            return w &&
                   w->MessageMemo->toPlainText().split(QRegularExpression("\r?\n")).contains(line);
        };
        m_windows->mainform.StartScriptBtnClick();
        ASSERT_TRUE(w->ScriptInProgress());
        // The loop is reached once its first line is in the pane.
        ASSERT_TRUE(orlix::test::waitFor([&] { return paneHas("looping"); }));
        if (act == Act::Escape) {
            pressEscape(w);
            settle();
            ASSERT_TRUE(w && w->isVisible()) << "the window went";
            EXPECT_TRUE(w->ScriptInProgress());
            EXPECT_EQ(m_windows->mainform.ScriptingStatus(), scsRunning);
            EXPECT_TRUE(prompts().records().empty());
        }
        // Escape did nothing of a close: the close that follows does it all.
        prompts().answer(mrOK);
        prompts().answer(mrNo);
        windowSystemClose(w);
        ASSERT_TRUE(orlix::test::waitFor([&] { return ScriptWnd == nullptr; }));
        QStringList asked;
        for (const PromptRecord &r : prompts().records())
            asked << r.text;
        EXPECT_EQ(asked, (QStringList{"Current script will be terminated.",
                                      "Script has been modified. Do you want to save it?"}));
        EXPECT_EQ(m_windows->mainform.ScriptingStatus(), scsNoScript);
        settle();
    }

protected:
    // Accepts the next dialog shown modally with its settings as they are.
    void acceptNextDialog() { endNextModalDialog(m_accepted, QDialog::Accepted); }

    ScriptedPrompts &prompts() { return *m_prompts; }

    // Every row answers and records its own prompts.
    std::unique_ptr<ScriptedPrompts> m_prompts;
    CancelledDialog m_accepted;
    int m_files = 0;
};

TEST_F(WorkCloseTest, EveryCloseStopsTheWorkOrWaitsForIt)
{
    struct Row
    {
        const char *kind;
        void (WorkCloseTest::*run)(Act);
        std::vector<Act> acts;
    };
    const Row rows[] = {
        {"file recovery", &WorkCloseTest::Recovery, {Act::Escape, Act::Close, Act::OwnerClose}},
        {"batch TIFF export",
         &WorkCloseTest::BatchTIFF,
         {Act::Escape, Act::Close, Act::OwnerClose}},
        {"viewer TIFF export",
         &WorkCloseTest::ViewerTIFFExport,
         {Act::Escape, Act::Close, Act::OwnerClose, Act::DocumentClose}},
        {"viewer AVI export",
         &WorkCloseTest::ViewerAVIExport,
         {Act::Escape, Act::Close, Act::OwnerClose, Act::DocumentClose}},
        {"FRET ratio movie", &WorkCloseTest::FRETMovie, {Act::Escape, Act::Close, Act::OwnerClose}},
        {"FRET ratio file",
         &WorkCloseTest::FRETRatioFile,
         {Act::Escape, Act::Close, Act::OwnerClose}},
        {"video window AVI export",
         &WorkCloseTest::VideoAVIExport,
         {Act::Escape, Act::Close, Act::OwnerClose, Act::DocumentClose}},
        {"shifted copy",
         &WorkCloseTest::SaveShifted,
         {Act::Escape, Act::Close, Act::OwnerClose, Act::DocumentClose}},
        {"frame filter",
         &WorkCloseTest::FrameFilter,
         {Act::Escape, Act::Close, Act::OwnerClose, Act::DocumentClose}},
        {"search listing", &WorkCloseTest::SearchListing, {Act::Escape, Act::Close}},
        {"script run", &WorkCloseTest::ScriptRun, {Act::Escape, Act::Close}},
        {"motion correction",
         &WorkCloseTest::MotionCorrection,
         {Act::Escape, Act::Close, Act::OwnerClose, Act::DocumentClose}},
    };
    for (const Row &row : rows)
        for (Act act : row.acts) {
            SCOPED_TRACE(std::string(row.kind) + ", " + name(act));
            m_prompts = std::make_unique<ScriptedPrompts>();
            (this->*row.run)(act);
            EXPECT_EQ(prompts().pendingAnswers(), 0u);
            m_prompts.reset();
            settle();
        }
}

} // namespace
