/*
 * Tests the file manager window offscreen, each test working on a fresh TFileMngr whose window
 * factory does not show the windows it makes. Data files are opened either directly through
 * OpenQELFile or through document requests and Orlix messages that the manager answers in its
 * event loop, so many steps call settle() before checking. The checks read the opened-files tree,
 * the workspace list, the document list, the viewers of each document and the boxes that
 * ScriptedPrompts records. Folder-page tests type a path into the path box, press Return on its
 * line edit and then poll the folder views until their models have loaded.
 */
#include "shell/tfilemngr.h"

#include "common/orlixmessages.h"
#include "common/orlixu.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/toolstrip.h"
#include "datafile/qyfcontainer.h"
#include "datafile/tdocumentrequests.h"
#include "datafile/tjovfile.h"
#include "shell/tbatchtiffdlg.h"
#include "shell/tmainform.h"
#include "shell/ttemplatechdlg.h"
#include "viewer/image/tviewer.h"
#include "viewerfixtures.h"

#include "shellfixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>

namespace {

using orlix::test::ViewerFile;
using orlix::test::writeViewerFile;

// Fixture that owns one file manager per test and reads its two lists back as plain strings for
// comparison.
class FileMngrTest : public ShellTest
{
protected:
    void SetUp() override
    {
        // The base fixture must be set up first, because the file manager is created inside the
        // test environment it prepares.
        ShellTest::SetUp();
        m_mngr = std::make_unique<TFileMngr>();
        // Viewers and workspaces the factory creates stay hidden, so tests can count them without
        // real windows appearing.
        m_mngr->WindowFactory().SetShowWindows(false);
    }
    void TearDown() override
    {
        // The documents close their windows as the file manager goes.
        m_mngr.reset();
        // Closes posted while the manager is destroyed are delivered here, before the base fixture
        // takes the environment down.
        settle();
        ShellTest::TearDown();
    }
    // Writes a viewer data file into the test folder and returns its path. EXPECT is used instead
    // of ASSERT, so a failed write is recorded but the path is still returned.
    QString dataFile(const QString &name, const ViewerFile &spec = {})
    {
        const QString path = m_dir.file(name);
        EXPECT_TRUE(writeViewerFile(path, spec));
        return path;
    }
    // File names of the opened-files tree in row order, taken from each top-level item through
    // ItemFileName.
    QStringList openedNames() const
    {
        QStringList out;
        for (int i = 0; i < m_mngr->ListBox1->topLevelItemCount(); ++i)
            out << TFileMngr::ItemFileName(m_mngr->ListBox1->topLevelItem(i));
        return out;
    }
    // Texts of the workspace list in row order.
    QStringList workspaceNames() const
    {
        QStringList out;
        for (int i = 0; i < m_mngr->ListBox2->count(); ++i)
            out << m_mngr->ListBox2->item(i)->text();
        return out;
    }

    // Owned here so tests can reset it part-way through, to check what its destruction closes, and
    // then create a new one.
    std::unique_ptr<TFileMngr> m_mngr;
};

// Checks the four page captions in order, the south tab position, the nine button captions in the
// order they are listed here, and the three column headers of the opened-files tree.
TEST_F(FileMngrTest, PagesAndButtonsCarryTheirCaptions)
{
    QStringList tabs;
    for (int i = 0; i < m_mngr->TeSPageControl1->count(); ++i)
        tabs << m_mngr->TeSPageControl1->tabText(i);
    EXPECT_EQ(tabs,
              (QStringList{"Data File Folder", "Opened Files", "Workspaces", "Search For Files"}));
    EXPECT_EQ(m_mngr->TeSPageControl1->currentWidget(), m_mngr->ShellPage);
    EXPECT_EQ(m_mngr->TeSPageControl1->tabPosition(), QTabWidget::South);
    QStringList buttons;
    for (QToolButton *b :
         {m_mngr->TeSpeedButton5, m_mngr->OpenDataFileButton, m_mngr->TeSpeedButton2,
          m_mngr->TeSpeedButton3, m_mngr->newWorkspaceButton, m_mngr->TeSpeedButton4,
          m_mngr->TeSpeedButton6, m_mngr->CloseFileBtn, m_mngr->TeSpeedButton1})
        buttons << b->text();
    EXPECT_EQ(buttons, (QStringList{"Download", "Open Data File", "File Properties", "New Viewer",
                                    "New Workspace", "New O-Scope", "New Video Wnd", "Close File",
                                    "Batch Files"}));
    const QTreeWidgetItem *header = m_mngr->ListBox1->headerItem();
    EXPECT_EQ(header->text(0), "File Name");
    EXPECT_EQ(header->text(1), "Creation Date");
    EXPECT_EQ(header->text(2), "Comments");
}

TEST_F(FileMngrTest, OpenMessageListsTheFileWithAViewerAndRefusesASecondOpen)
{
    // PostAndWait returns the document the request made, or nullptr when the open was refused or
    // failed.
    const QString path = dataFile("a.qyf");
    // Every box shown while this object lives is recorded; an empty record list means no box
    // appeared at all.
    ScriptedPrompts prompts;
    TJovFile *doc = TDocumentRequests::PostAndWait(orlix::WM_OPENQELFILE, 0, 0, path);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(openedNames(), QStringList{path});
    // A successful open also switches the page control to the opened-files page.
    EXPECT_EQ(m_mngr->TeSPageControl1->currentWidget(), m_mngr->OpenedFilePage);
    EXPECT_EQ(viewersOf(doc).size(), 1u);
    EXPECT_TRUE(prompts.records().empty());

    // A second open is refused with the list's own text, and nothing is offered.
    EXPECT_EQ(TDocumentRequests::PostAndWait(orlix::WM_OPENQELFILE, 0, 0, path), nullptr);
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, QString("File %1 is already opened in Orlix.").arg(path));
    EXPECT_EQ(openedNames(), QStringList{path});
    // The document list is checked as well as the tree, so a refused open is shown to add nothing
    // to either.
    EXPECT_EQ(m_mngr->fileList().Count(), 1);
}

// A file manager that goes without the main window's closing (a test's, or an
// automation start that ends with its last client) closes the documents'
// windows: none is left with the address of a document that is gone.
TEST_F(FileMngrTest, GoingAwayClosesTheWindowsOfItsDocuments)
{
    ScriptedPrompts prompts;
    ASSERT_TRUE(m_mngr->OpenQELFile(dataFile("a.qyf")));
    TJovFile *doc = m_mngr->fileList().JovFiles(0);
    // A second viewer means that going away has to close more than one window of the same
    // document.
    doc->NewViewer();
    ASSERT_EQ(viewersOf(doc).size(), 2u);
    m_mngr.reset();
    settle();
    // After the queued closes have run, no top-level widget may still be a viewer.
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TViewer *>(w)) << "a viewer outlived its document";

    // A document opened next has its own viewer only, wherever it lies.
    m_mngr = std::make_unique<TFileMngr>();
    m_mngr->WindowFactory().SetShowWindows(false);
    ASSERT_TRUE(m_mngr->OpenQELFile(dataFile("b.qyf")));
    EXPECT_EQ(viewersOf(m_mngr->fileList().JovFiles(0)).size(), 1u);
    EXPECT_TRUE(prompts.records().empty());
}

TEST_F(FileMngrTest, RequestsInFlightEachGetTheirOwnDocument)
{
    const QString a = dataFile("a.qyf"), b = dataFile("b.qyf");
    ScriptedPrompts prompts;
    // All four requests are posted before any is waited for; each Post returns an id, and Wait(id)
    // gives back the document made for that id whatever the waiting order.
    const auto idA = TDocumentRequests::Post(orlix::WM_OPENQELFILE, 0, 0, a);
    const auto idB = TDocumentRequests::Post(orlix::WM_OPENQELFILE, 0, 0, b);
    // For a workspace request the two numbers are the frame width and height, as the property
    // checks below confirm.
    const auto idC = TDocumentRequests::Post(orlix::WM_CREATEWORKSPACE, 640, 480);
    const auto idMissing = TDocumentRequests::Post(orlix::WM_OPENQELFILE, 0, 0, m_dir.file("none"));
    // Waited for in another order than posted.
    TJovFile *ws = TDocumentRequests::Wait(idC);
    TJovFile *docB = TDocumentRequests::Wait(idB);
    TJovFile *docA = TDocumentRequests::Wait(idA);
    EXPECT_EQ(TDocumentRequests::Wait(idMissing), nullptr); // answered although it failed
    ASSERT_TRUE(docA && docB && ws);
    EXPECT_EQ(docA->Filename(), a);
    EXPECT_EQ(docB->Filename(), b);
    EXPECT_TRUE(ws->IsWorkspace());
    EXPECT_EQ(ws->Properties().fFrameWidth, 640);
    EXPECT_EQ(ws->Properties().fFrameHeight, 480);
    // The opened list follows the posting order a, b, although b was waited for first.
    EXPECT_EQ(openedNames(), (QStringList{a, b}));
    EXPECT_EQ(workspaceNames(), QStringList{"Workspace 1"});
    EXPECT_EQ(m_mngr->Workspaces(0), ws);
    // Workspaces(index) returns nullptr outside the list at both ends: with one workspace, index 1
    // and index -1 both give nothing.
    EXPECT_EQ(m_mngr->Workspaces(1), nullptr);
    EXPECT_EQ(m_mngr->Workspaces(-1), nullptr);
}

TEST_F(FileMngrTest, ClosingTheLastViewerTakesTheDocumentOffTheList)
{
    const QString path = dataFile("a.qyf");
    ScriptedPrompts prompts;
    TJovFile *doc = TDocumentRequests::PostAndWait(orlix::WM_OPENQELFILE, 0, 0, path);
    ASSERT_NE(doc, nullptr);
    doc->NewViewer();
    // This is a snapshot; after the first close it still holds the closed viewer, so the second
    // close queries the list again.
    auto viewers = viewersOf(doc);
    ASSERT_EQ(viewers.size(), 2u);

    viewers[0]->close();
    // The close takes effect only once the event loop has run, so the lists are read after
    // settle().
    settle();
    EXPECT_EQ(openedNames(), QStringList{path}); // a window remains
    EXPECT_EQ(m_mngr->fileList().Count(), 1);

    viewersOf(doc)[0]->close();
    settle();
    EXPECT_TRUE(openedNames().isEmpty());
    EXPECT_EQ(m_mngr->fileList().Count(), 0);
}

TEST_F(FileMngrTest, WorkspacesFromTemplateAndCloseFileMessage)
{
    const QString path = dataFile("a.qyf");
    ScriptedPrompts prompts;
    TJovFile *doc = TDocumentRequests::PostAndWait(orlix::WM_OPENQELFILE, 0, 0, path);
    ASSERT_NE(doc, nullptr);
    // The document's address is passed as a 64-bit integer, through quintptr, so that the pointer
    // fits the message parameter.
    TJovFile *ws = TDocumentRequests::PostAndWait(orlix::WM_NEWWORKSPACE, 1,
                                                  std::int64_t(reinterpret_cast<quintptr>(doc)));
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(workspaceNames(), QStringList{"Workspace 1"});
    // A template that is not listed makes nothing.
    EXPECT_EQ(TDocumentRequests::PostAndWait(orlix::WM_NEWWORKSPACE, 0, 12345), nullptr);

    // WM_CLOSEFILE: nothing for 0 or an unlisted address; else item and document go.
    for (std::int64_t key : {std::int64_t(0), std::int64_t(12345)})
        orlix::PostOrlixMessage(orlix::WM_CLOSEFILE, 0, key);
    settle();
    EXPECT_EQ(m_mngr->fileList().Count(), 2);
    orlix::PostOrlixMessage(orlix::WM_CLOSEFILE, 0, std::int64_t(reinterpret_cast<quintptr>(ws)));
    settle();
    EXPECT_TRUE(workspaceNames().isEmpty());
    orlix::PostOrlixMessage(orlix::WM_CLOSEFILE, 0, std::int64_t(reinterpret_cast<quintptr>(doc)));
    settle();
    EXPECT_TRUE(openedNames().isEmpty());
    EXPECT_EQ(m_mngr->fileList().Count(), 0);
    EXPECT_TRUE(prompts.records().empty());
}

TEST_F(FileMngrTest, NewWorkspaceButtonAsksForASelection)
{
    ScriptedPrompts prompts;
    // The button is pressed from the opened-files page, and the last check shows the page stays
    // current after the workspace is made.
    m_mngr->TeSPageControl1->setCurrentWidget(m_mngr->OpenedFilePage);
    m_mngr->newWorkspaceButton->click(); // empty list: no message
    EXPECT_TRUE(prompts.records().empty());

    ASSERT_TRUE(m_mngr->OpenQELFile(dataFile("a.qyf")));
    m_mngr->ListBox1->clearSelection();
    m_mngr->newWorkspaceButton->click();
    ASSERT_EQ(prompts.records().size(), 1u);
    // With files listed but none selected, one box asks for a selection and no workspace is made.
    EXPECT_EQ(prompts.records()[0].text, "Select a file from the \"Opened Files\" list");

    // Two enabled channels: the template channel is asked for; the second is taken.
    m_mngr->ListBox1->topLevelItem(0)->setSelected(true);
    QStringList offered;
    // The button's click runs the template dialog modally, so a timer ticking every 5 ms inside
    // that modal loop reads the offered channels, picks row 1 and accepts.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The first ticks may come before the dialog is shown; they do nothing, and stop() makes
        // sure the dialog is answered only once.
        if (!TemplateChDlg()->isVisible())
            return;
        poll.stop();
        for (int i = 0; i < TemplateChDlg()->ListBox1->count(); ++i)
            offered << TemplateChDlg()->ListBox1->item(i)->text();
        TemplateChDlg()->ListBox1->setCurrentRow(1);
        TemplateChDlg()->accept();
    });
    poll.start();
    m_mngr->newWorkspaceButton->click();
    // Only the enabled channels are offered, in channel order; row 1 is "Green".
    EXPECT_EQ(offered, (QStringList{"Red", "Green"}));
    EXPECT_EQ(workspaceNames(), QStringList{"Workspace 1"});
    EXPECT_EQ(m_mngr->TeSPageControl1->currentWidget(), m_mngr->OpenedFilePage);
}

TEST_F(FileMngrTest, CloseFileAsksAndClosesTheSelectedDocument)
{
    const QString path = dataFile("a.qyf");
    ScriptedPrompts prompts;
    ASSERT_TRUE(m_mngr->OpenQELFile(path));
    TJovFile *doc = m_mngr->fileList().JovFiles(0);
    // Answers are queued before the click; mrNo leaves the document open, and the box shows only
    // the file's base name after "\r\n".
    prompts.answer(mrNo);
    m_mngr->CloseFileBtn->click();
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, "Do you want to close the file\r\na.qyf ?");
    EXPECT_EQ(m_mngr->fileList().Count(), 1);

    prompts.answer(mrYes);
    m_mngr->CloseFileBtn->click();
    // A Yes answer closes the document through the event loop, so the tree, the list and the
    // viewers are checked after settle().
    settle();
    EXPECT_TRUE(openedNames().isEmpty());
    EXPECT_EQ(m_mngr->fileList().Count(), 0);
    EXPECT_TRUE(viewersOf(doc).empty());
}

TEST_F(FileMngrTest, OpenDataFileDialogOffersRecoveryOnlyForADamagedFile)
{
    const QString good = dataFile("a.qyf");
    // The data file's container without its property set tests as damaged.
    const QString damaged = m_dir.file("damaged.qyf");
    {
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(QYFCreateFile(damaged, root), S_OK);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    ScriptedPrompts prompts;
    // Answers are used in the order the boxes appear: the file chosen in the open dialog, then OK,
    // then Yes.
    prompts.answerFile(damaged);
    prompts.answer(mrOK);  // the list's error box
    prompts.answer(mrYes); // the recovery question; the recovery dialog is cancelled
    CancelledDialog recovery;
    // The next modal dialog is cancelled instead of run, and its caption is kept for the check
    // below.
    cancelNextModalDialog(recovery);
    m_mngr->OpenDataFileButton->click();
    // Three records: the open-file dialog, the error box of the list, and the recovery question.
    ASSERT_EQ(prompts.records().size(), 3u);
    EXPECT_EQ(recovery.caption, "File recovery of damaged.qyf");
    EXPECT_EQ(prompts.records()[0].kind, PromptKind::OpenFile);
    EXPECT_EQ(prompts.records()[0].caption, "Open QYFI/QYF Data File");
    EXPECT_EQ(prompts.records()[1].type, mtError);
    EXPECT_EQ(prompts.records()[2].text,
              damaged + "\r\ncould be a damaged file.\r\n"
                        "MAKE A COPY OF THE DAMAGED FILE BEFORE ATTEMPTING TO RECOVER IT\r\n"
                        "because Orlix will overwrite the damaged file.\r\n"
                        "Do you want to recover the file now?");
    EXPECT_EQ(prompts.records()[2].buttons, (TMsgDlgButtons{mbYes, mbNo}));
    // Neither the failed open nor the cancelled recovery lists the file.
    EXPECT_EQ(m_mngr->fileList().Count(), 0);

    // A good file opens; opening it again is refused without a recovery offer.
    prompts.answerFile(good);
    m_mngr->OpenDataFileButton->click();
    EXPECT_EQ(openedNames(), QStringList{good});
    prompts.answerFile(good);
    prompts.answer(mrOK);
    m_mngr->OpenDataFileButton->click();
    // Counting on from the first three: 3 is the good file's open dialog, 4 the second open
    // dialog, and 5 the already-opened box, so no recovery question follows a refused open.
    ASSERT_EQ(prompts.records().size(), 6u);
    EXPECT_EQ(prompts.records()[5].text, QString("File %1 is already opened in Orlix.").arg(good));
}

TEST_F(FileMngrTest, CommandLineFileOpensAtTheFirstShowOnly)
{
    const QString path = dataFile("a.qyf");
    TMainform mainform(m_secrets);
    mainform.SetFileManager(m_mngr.get());
    // Set before the first show; opening is left to the manager when it is first shown.
    m_mngr->commandLineFile = path;
    EXPECT_FALSE(m_mngr->isVisible());
    mainform.show(); // its first show shows the file manager
    EXPECT_TRUE(m_mngr->isVisible());
    // The open is queued by that show and runs only once the event loop turns.
    settle(); // which then opens the file
    EXPECT_EQ(openedNames(), QStringList{path});
    ASSERT_EQ(m_mngr->fileList().Count(), 1);
    EXPECT_EQ(viewersOf(m_mngr->fileList().JovFiles(0)).size(), 1u);

    // Closed by the user and shown again: no second open, no "already opened" box.
    ScriptedPrompts prompts;
    TJovFile *doc = m_mngr->fileList().JovFiles(0);
    m_mngr->hide();
    // The first Windows menu action brings the manager back; showing it again must not open the
    // file a second time.
    mainform.WindowsMenu->actions()[0]->trigger(); // "File Manager"
    EXPECT_TRUE(m_mngr->isVisible());
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_EQ(m_mngr->fileList().Count(), 1);
    EXPECT_EQ(m_mngr->fileList().JovFiles(0), doc);
    // Closed here so the main window goes before the fixture's manager.
    mainform.close();
}

TEST_F(FileMngrTest, MainWindowFileItemsRunTheFileManagersCommands)
{
    // One channel: the new workspace takes it without asking for a template.
    ViewerFile oneChannel;
    // Only the first of the four channels is enabled.
    oneChannel.enabled = {true, false, false, false};
    const QString path = dataFile("a.qyf", oneChannel);
    TMainform mainform(m_secrets);
    mainform.SetFileManager(m_mngr.get());
    ScriptedPrompts prompts;

    // File > Open > Data File...: the file manager's open dialog.
    prompts.answerFile(path);
    // The menu item runs the manager's own open dialog, as its recorded caption shows.
    ASSERT_TRUE(mainform.OpenDataFilelMenu->isEnabled());
    mainform.OpenDataFilelMenu->trigger();
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].caption, "Open QYFI/QYF Data File");
    EXPECT_EQ(openedNames(), QStringList{path});

    // File > New > Workspace from the file's viewer: the file manager's New
    // Workspace over the selected opened file.
    TJovFile *doc = m_mngr->fileList().JovFiles(0);
    ASSERT_EQ(viewersOf(doc).size(), 1u);
    // The viewers are never shown, so the activation that makes the main window follow the
    // viewer's document is sent by hand.
    QEvent activation(QEvent::WindowActivate);
    QCoreApplication::sendEvent(viewersOf(doc)[0], &activation);
    ASSERT_TRUE(mainform.NewWorskpaceMenuItem->isEnabled());
    mainform.NewWorskpaceMenuItem->trigger();
    EXPECT_EQ(workspaceNames(), QStringList{"Workspace 1"});
    // Still one record: with one channel, no template dialog or box appeared.
    EXPECT_EQ(prompts.records().size(), 1u);

    // Windows > File Manager and the tool bar's "File Manager" bring back a
    // hidden or minimized file manager.
    QAction *toolButton = mainform.ToolBar1->actions()[0];
    QAction *menuItem = mainform.WindowsMenu->actions()[0];
    for (QAction *a : {menuItem, toolButton}) {
        m_mngr->hide();
        a->trigger();
        EXPECT_TRUE(m_mngr->isVisible()) << a->text().toStdString();
        m_mngr->showMinimized();
        a->trigger();
        EXPECT_FALSE(m_mngr->isMinimized()) << a->text().toStdString();
    }
    mainform.close();
}

TEST_F(FileMngrTest, PathBoxMovesTheFolderView)
{
    ASSERT_TRUE(QDir().mkpath(m_dir.file("data/one")));
    // The starting path differs from the first row, so the first row proves that the view moved.
    const QString start = m_mngr->Label1->text();
    const struct
    {
        QString typed;
        QString shown; // the tree's path afterwards
    } rows[] = {
        {m_dir.file("data/one"), m_dir.file("data/one")},
        {m_dir.file("data/one") + "/", m_dir.file("data/one")},
        {m_dir.file("data"), m_dir.file("data")},
        {m_dir.file("no such folder"), m_dir.file("data")},
        {m_dir.file("config/Orlix.ini"), m_dir.file("data")},
    };
    EXPECT_NE(start, m_dir.file("data/one"));
    for (const auto &row : rows) {
        m_mngr->ShellComboBox1->setEditText(row.typed);
        // Return is sent to the combo box's line edit, where the typed path is taken as a command.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(m_mngr->ShellComboBox1->lineEdit(), &press);
        // Both the label and the combo box text must show the path the tree now uses.
        EXPECT_EQ(m_mngr->Label1->text(), row.shown) << row.typed.toStdString();
        EXPECT_EQ(m_mngr->ShellComboBox1->currentText(), row.shown) << row.typed.toStdString();
    }
}

// The folder page gives its height to the folder views, not to the path
// label, and the file list shows a folder's names and dates whole once read.
TEST_F(FileMngrTest, FolderPageShowsItsViewsAndNamesWhole)
{
    ASSERT_TRUE(QDir().mkpath(m_dir.file("data/names")));
    const QString name = QStringLiteral("sample_Mouse_12_long_acquisition_name.qyf");
    ASSERT_TRUE(writeViewerFile(m_dir.file("data/names/") + name, {}));
    // A fixed size and a real exposure, so that the layout and column widths are actually
    // computed.
    m_mngr->resize(900, 500);
    m_mngr->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_mngr.get()));
    m_mngr->ShellComboBox1->setEditText(m_dir.file("data/names"));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(m_mngr->ShellComboBox1->lineEdit(), &press);
    QTreeView *list = m_mngr->ShellListView1;
    // Listed means the model has its one row and column 0 is at least as wide as the name's text.
    const auto listed = [&] {
        return list->model()->rowCount(list->rootIndex()) == 1 &&
               list->columnWidth(0) >= list->fontMetrics().horizontalAdvance(name);
    };
    // The folder model loads asynchronously, so the wait allows up to 30 seconds.
    EXPECT_TRUE(orlix::test::waitFor(listed, std::chrono::seconds(30))) << list->columnWidth(0);
    // Its columns sort when their headers are clicked.
    EXPECT_TRUE(list->isSortingEnabled());
    // The label keeps one line's height; the views take the rest.
    EXPECT_LE(m_mngr->Label1->height(), 2 * m_mngr->Label1->sizeHint().height());
    // The list's top may lie at most 20 pixels below the label's bottom, in manager coordinates.
    EXPECT_LE(list->mapTo(m_mngr.get(), QPoint(0, 0)).y(),
              m_mngr->Label1->mapTo(m_mngr.get(), QPoint(0, m_mngr->Label1->height())).y() + 20);
}

// At its opening size on the screen and at the screen's width, the folder
// list shows its dates, sizes and types whole; the names take the rest.
TEST_F(FileMngrTest, FolderListShowsItsDatesWhole)
{
    ASSERT_TRUE(QDir().mkpath(m_dir.file("data/dates")));
    const QString name = QStringLiteral("sample_Mouse_12_a_rather_long_acquisition_name_%1.qyf");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writeViewerFile(m_dir.file("data/dates/") + name.arg(i), {}));
    m_mngr->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_mngr.get()));
    m_mngr->ShellComboBox1->setEditText(m_dir.file("data/dates"));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(m_mngr->ShellComboBox1->lineEdit(), &press);
    QTreeView *list = m_mngr->ShellListView1;
    const QAbstractItemModel *model = list->model();
    // Column index 3 is the one this test reads dates from.
    const int dateColumn = 3;
    const auto dateText = [&] {
        return model->index(0, dateColumn, list->rootIndex()).data().toString();
    };
    // Waits until all three files are listed and the first row has a date text.
    ASSERT_TRUE(orlix::test::waitFor(
        [&] { return model->rowCount(list->rootIndex()) == 3 && !dateText().isEmpty(); },
        std::chrono::seconds(30)));
    const int screenWidth = m_mngr->screen()->availableGeometry().width();
    // The first width is the opening width clamped to the screen, the second is the screen's full
    // width.
    for (const int width : {std::min(m_mngr->width(), screenWidth), screenWidth}) {
        m_mngr->resize(width, m_mngr->height());
        const bool whole = orlix::test::waitFor(
            [&] {
                // A 4 pixel margin beyond the measured text is required before the date counts as
                // shown whole.
                return list->columnWidth(dateColumn) >=
                       list->fontMetrics().horizontalAdvance(dateText()) + 4;
            },
            std::chrono::seconds(10));
        EXPECT_TRUE(whole) << width << ": " << list->columnWidth(dateColumn) << " for "
                           << dateText().toStdString();
        // Column 0, the names, is skipped; every other column must be at least its header's size
        // hint.
        for (int c = 1; c < model->columnCount(list->rootIndex()); ++c)
            EXPECT_GE(list->columnWidth(c), list->header()->sectionSizeHint(c)) << width;
    }
}

// The file manager's folder page and the batch TIFF dialog list a folder in
// the same order: folders first, then names A to Z.
TEST_F(FileMngrTest, FolderListsShowTheirNamesAToZ)
{
    const QString folder = m_dir.file("data/sorted");
    ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
    // Files are written out of order, next to a subfolder, so that only sorting can produce the
    // expected order.
    for (const char *name : {"b.qyf", "c.qyf", "a.qyf"})
        ASSERT_TRUE(orlix::test::writeFile(folder + "/" + name, "x"));
    const QStringList expected{"sub", "a.qyf", "b.qyf", "c.qyf"};
    m_mngr->ShellComboBox1->setEditText(folder);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(m_mngr->ShellComboBox1->lineEdit(), &press);
    // The batch dialog is built over the manager's document list and window factory and pointed at
    // the same folder.
    TBatchTIFFDlg batch(m_mngr->fileList(), m_mngr->WindowFactory());
    batch.SetFolder(folder);
    for (QTreeView *list : {m_mngr->ShellListView1, batch.ShellListView1}) {
        QStringList shown;
        // The names read on each attempt are kept in shown, so that a timeout reports what was
        // listed last.
        const auto listed = [&] {
            shown.clear();
            const QModelIndex root = list->rootIndex();
            for (int r = 0; r < list->model()->rowCount(root); ++r)
                shown << list->model()->index(r, 0, root).data().toString();
            return shown == expected;
        };
        // Each view has up to 5000 ms to show exactly the expected list.
        EXPECT_TRUE(QTest::qWaitFor(listed, 5000)) << shown.join(' ').toStdString();
    }
}

} // namespace
