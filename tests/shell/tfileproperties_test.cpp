// The file properties dialog over documents opened by the file manager
// (offscreen): sections by scan mode and channel, read-only documents and
// workspaces, and "Tag 5" written, read back by gsf and reported.

#include "shell/tfileproperties.h"

#include "common/orlixmessages.h"
#include "common/widgets/promptservice.h"
#include "datafile/qyfcontainer.h"
#include "datafile/tdocumentrequests.h"
#include "datafile/tfilelist.h"
#include "datafile/tjovfile.h"
#include "datafile/tqyfproperties.h"
#include "platform/storage/propertysetstorage.h"
#include "platform/storage/storage.h"
#include "shell/tfilemngr.h"
#include "shell/tmainform.h"
#include "viewerfixtures.h"

#include "shellfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using namespace orlix::test;
using Cells = std::vector<std::pair<QString, QString>>;

// Fixture that opens documents through a file manager and passes writes on to a main window, so
// that written files can be checked through ModifiedFiles.
class FilePropertiesTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        m_mngr = std::make_unique<TFileMngr>();
        // Properties written through the manager reach the main window the same way the written()
        // callback does for dialogs built here.
        QObject::connect(m_mngr.get(), &TFileMngr::PropertiesWritten, &m_mainform,
                         &TMainform::AddModifiedFile);
        m_mngr->WindowFactory().SetShowWindows(false);
    }
    void TearDown() override
    {
        m_mngr.reset();
        settle();
        ShellTest::TearDown();
    }
    // Writes a viewer file whose properties are first changed by adjust, opens it, and returns the
    // last document in the list, which is the one just opened, or nullptr if the open failed.
    TJovFile *open(const QString &name, const std::function<void(TQYFProperties &)> &adjust)
    {
        const QString path = m_dir.file(name);
        ViewerFile spec;
        spec.adjust = adjust;
        EXPECT_TRUE(writeViewerFile(path, spec));
        if (!m_mngr->OpenQELFile(path))
            return nullptr;
        return m_mngr->fileList().JovFiles(m_mngr->fileList().Count() - 1);
    }
    // The grid as the dialog shows it for a node: label and value texts.
    static Cells grid(TFileProperties &dialog, const QString &node)
    {
        // The node must match exactly one item across all tree levels; selecting it fills the grid
        // that is then read row by row. When nothing is found, found.value(0) gives nullptr.
        const auto found = dialog.TreeView1->findItems(node, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1) << node.toStdString();
        dialog.TreeView1->setCurrentItem(found.value(0));
        Cells out;
        for (int r = 0; r < dialog.StringGrid1->rowCount(); ++r)
            out.emplace_back(dialog.StringGrid1->item(r, 0)->text(), dialog.StringGrid1->item(r, 1)->text());
        return out;
    }
    // True when every label and value is empty, and also for an empty list.
    static bool allEmpty(const Cells &cells)
    {
        for (const auto &[label, value] : cells)
            if (!label.isEmpty() || !value.isEmpty())
                return false;
        return true;
    }

    // What the file manager hands the dialog: the main window learns of the written files.
    std::function<void(const QString &)> written()
    {
        // Handed to each dialog's constructor; every file it names is added to the main window's
        // modified files.
        return [this](const QString &file) { m_mainform.AddModifiedFile(file); };
    }

    TMemorySecretStore m_store;
    // Built from m_store, so m_store has to be declared before it.
    TMainform m_mainform{m_store};
    std::unique_ptr<TFileMngr> m_mngr;
};

TEST_F(FilePropertiesTest, LineScanFileShowsItsSectionsByScanModeAndChannel)
{
    TJovFile *doc = open("line.qyf", [](TQYFProperties &p) {
        p.fScanMode = SM_LINESCAN;
        p.fLineScanFirstPtX = 3;
        p.fLineScanFirstPtY = 4;
        p.fLineScanSecondPtX = 5;
        p.fLineScanSecondPtY = 6;
        p.fComments = "first line";
        p.fAnalogDigitalStimEnabled = true; // the stimulation text is stored with it
        p.fStimulation = "pulse 1\npulse 2";
        p.fPixelClock = 50;
    });
    ASSERT_NE(doc, nullptr);
    TFileProperties dialog(written());
    dialog.InitPropDlg(doc);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "File Properties of line.qyf");
    EXPECT_EQ(dialog.RichEdit1->toPlainText(), "first line");
    EXPECT_EQ(dialog.Memo1->toPlainText(), "pulse 1\npulse 2");
    EXPECT_EQ(dialog.PageControl1->tabText(dialog.PageControl1->currentIndex()), "Standard Properties");
    EXPECT_EQ(dialog.TreeView1->currentItem()->text(0), "Frame");
    // The name list holds 42 entries, from "Tag 1" selected first to "Type" at index 41.
    EXPECT_EQ(dialog.ComboBox1->count(), 42);
    EXPECT_EQ(dialog.ComboBox1->currentText(), "Tag 1");
    EXPECT_EQ(dialog.ComboBox1->itemText(41), "Type");
    EXPECT_TRUE(dialog.Button2->isEnabled());
    // The dialog opens at a fixed 603 by 366 pixels.
    EXPECT_EQ(dialog.size(), QSize(603, 366));

    const Cells frame = grid(dialog, "Frame");
    ASSERT_EQ(frame.size(), 11u);
    // The grid labels differ from the document's property names: the grid's "Scanning Mode" row
    // holds the "Scan Mode" value.
    EXPECT_EQ(frame[1], std::make_pair(QString("Scanning Mode"), doc->PropertyNameToValue("Scan Mode")));
    EXPECT_EQ(frame[4].first, "Pixel Per Micron");
    // A person reads the pixel clock here, spaced as every other unit; scripts
    // read it unspaced.
    EXPECT_EQ(frame[7], std::make_pair(QString("Pixel Duration"),
                                       QString("2.500 ").replace('.', QLocale().decimalPoint()) +
                                           QChar(0x00B5) + "s"));
    EXPECT_EQ(doc->PropertyNameToValue("Pixel Clock"),
              QString("2.500").replace('.', QLocale().decimalPoint()) + QChar(0x00B5) + "s");
    const Cells scanning = grid(dialog, "Scanning");
    ASSERT_EQ(scanning.size(), 6u);
    EXPECT_EQ(scanning[0], std::make_pair(QString("First Point X"), doc->PropertyNameToValue("Line scan X1")));
    EXPECT_EQ(scanning[3], std::make_pair(QString("Last Point Y"), doc->PropertyNameToValue("Line scan Y2")));
    EXPECT_EQ(doc->PropertyNameToValue("Line scan Y2"), "6");
    // A line scan fills only the first four rows of the Scanning section; the last two stay blank.
    EXPECT_TRUE(allEmpty({scanning[4], scanning[5]}));
    for (const char *other : {"Stack", "Fast Stack", "Time-Lapse", "XZ"})
        EXPECT_TRUE(allEmpty(grid(dialog, other))) << other;
    // Sections of other modes keep their row count, here 10 for Stack, with every cell empty.
    EXPECT_EQ(grid(dialog, "Stack").size(), 10u);
    // Channels 0 and 1 are enabled, 2 is not: labels stay, values go.
    const Cells ch2 = grid(dialog, "Imaging Ch 2");
    // The grid numbers channels from 1 and the properties from 0, so "Imaging Ch 2" shows the
    // "Scanning Ch 1" values.
    EXPECT_EQ(ch2[0], std::make_pair(QString("Imaging Ch 2 Name"), doc->PropertyNameToValue("Scanning Ch 1 Name")));
    const Cells ch3 = grid(dialog, "Imaging Ch 3");
    // The third channel is disabled, so all five of its value cells are empty while its labels
    // remain.
    ASSERT_EQ(ch3.size(), 5u);
    EXPECT_EQ(ch3[4].first, "Imaging Ch 3 Black Level");
    for (const auto &[label, value] : ch3)
        EXPECT_TRUE(value.isEmpty()) << label.toStdString();
    EXPECT_EQ(grid(dialog, "Imaging Channels")[0].first, "Imaging Ch 1 Name");
    const Cells ai7 = grid(dialog, "AI7");
    ASSERT_EQ(ai7.size(), 8u);
    EXPECT_EQ(ai7[5].first, "Analog Ch 7 Conversion factor");
    EXPECT_EQ(ai7[7].first, "Samples Per Channel");
    // Get works for any name, typed ones too.
    dialog.ComboBox1->setEditText("Frame Width");
    dialog.Button1->click();
    // Get reads any property name typed into the combo box, not only the listed entries.
    EXPECT_EQ(dialog.Edit1->text(), doc->PropertyNameToValue("Frame Width"));
}

// The keyboard: Tab from the property grid goes on to the dialog's other
// controls (OK among them) instead of through the grid's cells, and a value
// cell given the focus leaves the grid's names in view.
TEST_F(FilePropertiesTest, TabLeavesTheGridAndValueCellsKeepTheNamesInView)
{
    TJovFile *doc = open("keys.qyf", {});
    ASSERT_NE(doc, nullptr);
    TFileProperties dialog(written());
    dialog.InitPropDlg(doc);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTableWidget *grid = dialog.StringGrid1;
    // With the default file the Frame section is current, with 11 rows.
    ASSERT_EQ(grid->rowCount(), 11);
    // A value cell whose column lies past the page's right edge.
    ASSERT_GT(grid->columnViewportPosition(1) + grid->columnWidth(1), grid->viewport()->width());
    grid->setFocus();
    // For the first, middle and last rows, selecting the value cell keeps the horizontal scroll at
    // 0 while the vertical scroll brings the row into view.
    for (const int row : {0, 5, 10}) {
        grid->setCurrentCell(row, 1);
        EXPECT_EQ(grid->horizontalScrollBar()->value(), 0) << row;
        EXPECT_EQ(grid->columnViewportPosition(0), 0) << row;
        // The rows follow the current cell.
        EXPECT_TRUE(grid->viewport()->rect().intersects(grid->visualItemRect(grid->item(row, 1))))
            << row;
    }
    QStringList reached;
    bool ok = false;
    // Up to six Tab presses; each must leave the grid, and the loop stops once OK (BitBtn1) has
    // the focus. The class names reached are kept for the failure message.
    for (int press = 0; press < 6 && !ok; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_NE(focus, grid) << "Tab stayed in the grid";
        reached << focus->metaObject()->className();
        ok = focus == dialog.BitBtn1;
    }
    EXPECT_TRUE(ok) << reached.join(QStringLiteral(", ")).toStdString();
}

TEST_F(FilePropertiesTest, StackFileLeavesTheOtherModesEmpty)
{
    TJovFile *doc = open("stack.qyf", [](TQYFProperties &p) {
        p.fScanMode = SM_STACK;
        p.fStackSectionCount = 2;
    });
    ASSERT_NE(doc, nullptr);
    // Built without a callback, as only the display is checked here.
    TFileProperties dialog;
    dialog.InitPropDlg(doc);
    dialog.show();
    const Cells stack = grid(dialog, "Stack");
    EXPECT_EQ(stack[0], std::make_pair(QString("Stack Section Count"), doc->PropertyNameToValue("Section Count")));
    // In stack mode the Scanning section begins with "Frame Width", where a line scan begins with
    // "First Point X".
    EXPECT_EQ(grid(dialog, "Scanning")[0].first, "Frame Width");
    for (const char *other : {"Fast Stack", "Time-Lapse", "XZ"})
        EXPECT_TRUE(allEmpty(grid(dialog, other))) << other;
}

TEST_F(FilePropertiesTest, Tag5IsWrittenReadByGsfAndReported)
{
    TJovFile *doc = open("tagged.qyf", {});
    ASSERT_NE(doc, nullptr);
    ScriptedPrompts prompts;
    TFileProperties dialog(written());
    dialog.InitPropDlg(doc);
    dialog.ComboBox1->setCurrentText("Tag 5");
    dialog.Edit1->setText("mouse 7, left V1");
    dialog.Button2->click();
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, "Property value has been set.");
    EXPECT_EQ(prompts.records()[0].type, mtInformation);
    // A successful write reports the file once through the callback.
    EXPECT_EQ(m_mainform.ModifiedFiles(), QStringList{doc->Filename()});
    dialog.Edit1->clear();
    // Edit1 is cleared first, so the text after Get can only be the value read back.
    dialog.Button1->click();
    EXPECT_EQ(dialog.Edit1->text(), "mouse 7, left V1");

    // A typed name that is no entry writes nothing.
    dialog.ComboBox1->setEditText("Frame Width");
    dialog.Edit1->setText("1");
    dialog.Button2->click();
    ASSERT_EQ(prompts.records().size(), 2u);
    EXPECT_EQ(prompts.records()[1].text, "Select a property name from the list.");
    // Still one modified file: the refused write was not reported.
    EXPECT_EQ(m_mainform.ModifiedFiles().size(), 1);

    const QString path = doc->Filename();
    m_mngr.reset(); // releases the file
    settle();
    // The external check is skipped when gsf is absent; the file was already released above.
    if (!haveProgram("gsf"))
        GTEST_SKIP() << "gsf is not installed";
    const ProcessResult r = runProgram("gsf", {"props", path, "Tag 5", "Frame Width"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Tag 5: \t= \"mouse 7, left V1\"")) << r.out.toStdString();
    // The default viewer file has a frame width of 8.
    EXPECT_TRUE(r.out.contains("Frame Width: \t= 8")) << r.out.toStdString();
}

// On a full disk the commit fails: the box says so with the reason, and the value read
// back is the one the file holds, never the one that was not written.
TEST_F(FilePropertiesTest, AValueThatCannotBeCommittedIsReportedAsAFailure)
{
    // A 2 MiB tmpfs; the test skips when one cannot be mounted.
    SmallDisk disk(qint64(2) << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error().toStdString() << ")";
    const QString path = disk.file("tagged.qyf");
    ViewerFile spec;
    ASSERT_TRUE(writeViewerFile(path, spec));
    ASSERT_TRUE(m_mngr->OpenQELFile(path));
    TJovFile *doc = m_mngr->fileList().JovFiles(m_mngr->fileList().Count() - 1);
    ScriptedPrompts prompts;
    TFileProperties dialog(written());
    dialog.InitPropDlg(doc);
    dialog.ComboBox1->setCurrentText("Tag 5");
    dialog.Edit1->setText("kept");
    dialog.Button2->click();
    // A first small write has to succeed, so that "kept" is the known starting value.
    ASSERT_EQ(prompts.records().back().text, "Property value has been set.");

    // 60,000 bytes of text (a line edit holds at most 32,767 characters): more than the
    // smaller disks hold, about what the largest does; the disk fills during the write.
    QString held = "kept";
    // Bytes left free before each write; -1 means no limit is set. held follows the last value
    // that was written successfully.
    const qint64 cases[] = {0, 4096, 28672, 65536, -1};
    for (const qint64 free : cases) {
        SCOPED_TRACE(free);
        // The letter changes with the case (0 gives 'a', 4096 gives 'o'), so a read-back shows
        // which write it came from.
        const QString value = QString(30000, QChar(u'a' + int(free % 26)));
        if (free >= 0)
            ASSERT_TRUE(disk.leaveFree(free));
        dialog.Edit1->setText(value);
        dialog.Button2->click();
        // The space used to fill the disk is given back after each write, so the read-back and the
        // next case start afresh.
        disk.release();
        const PromptRecord box = prompts.records().back();
        if (box.text == "Property value has been set.") {
            // 30,000 characters take 2 × 30,000 = 60,000 bytes, so among the limited cases only
            // 65,536 free bytes can hold the value.
            EXPECT_TRUE(free < 0 || free >= 2 * value.size()) << "cannot fit";
            held = value;
        } else {
            EXPECT_GE(free, 0);
            EXPECT_EQ(box.type, mtError);
            EXPECT_EQ(box.text, "Error writing property value\nDisk write error, disk full.");
        }
        dialog.Edit1->clear();
        dialog.Button1->click();
        // Whether the write succeeded or failed, Get must return the last value written
        // successfully.
        EXPECT_TRUE(dialog.Edit1->text() == held)
            << dialog.Edit1->text().left(8).toStdString() << " of " << dialog.Edit1->text().size();
    }
    m_mngr.reset(); // releases the file
    settle();
    // The file is opened again directly through the storage layer, so the value on disk is
    // compared with held without the dialog.
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path.toStdU16String(), nullptr, QYF_OPEN_READ, nullptr, 0, root),
              S_OK);
    std::unique_ptr<orlix::PropertyStorage> set;
    ASSERT_EQ(QYFOpenPropertySet(root, set), S_OK);
    orlix::PropVariant v;
    const orlix::PropSpec name = orlix::PropSpec::byName(u"Tag 5");
    set->ReadMultiple({&name, 1}, {&v, 1});
    EXPECT_TRUE(QString::fromStdU16String(v.strVal) == held);
}

TEST_F(FilePropertiesTest, WorkspacesCannotSet)
{
    TJovFile *ws = TDocumentRequests::PostAndWait(orlix::WM_CREATEWORKSPACE, 64, 32);
    ASSERT_NE(ws, nullptr);
    TFileProperties dialog(written());
    dialog.InitPropDlg(ws);
    // Set is disabled for a workspace, but Get and the grid still show its values.
    EXPECT_FALSE(dialog.Button2->isEnabled());
    EXPECT_EQ(grid(dialog, "Scanning")[0].second, ws->PropertyNameToValue("Frame Width"));
    dialog.ComboBox1->setCurrentText("Frame Width");
    dialog.Button1->click();
    EXPECT_EQ(dialog.Edit1->text(), ws->PropertyNameToValue("Frame Width"));
    // A direct write also fails, and no modified file is reported.
    EXPECT_FALSE(ws->WriteProperty("Tag 1", "x"));
    EXPECT_TRUE(m_mainform.ModifiedFiles().isEmpty());
}

TEST_F(FilePropertiesTest, ReadOnlyFilesCannotSet)
{
    const QString path = m_dir.file("readonly.qyf");
    ASSERT_TRUE(writeViewerFile(path, {}));
    // The owner and group may only read the file.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    ScriptedPrompts prompts;
    ASSERT_TRUE(m_mngr->OpenQELFile(path));
    TJovFile *doc = m_mngr->fileList().JovFiles(0);
    // The superuser writes whatever the permissions say.
    if (!doc->Read_Only())
        GTEST_SKIP() << "the file opened for writing despite its permissions";
    TFileProperties dialog(written());
    dialog.InitPropDlg(doc);
    // Set is disabled for a document opened read-only, and WriteProperty refuses a direct write.
    EXPECT_FALSE(dialog.Button2->isEnabled());
    dialog.ComboBox1->setCurrentText("Frame Width");
    dialog.Button1->click();
    EXPECT_EQ(dialog.Edit1->text(), doc->PropertyNameToValue("Frame Width"));
    EXPECT_FALSE(doc->WriteProperty("Tag 1", "x"));
}

TEST_F(FilePropertiesTest, FilePropertiesButtonShowsTheSelectedDocument)
{
    TJovFile *doc = open("a.qyf", {});
    ASSERT_NE(doc, nullptr);
    // The button is enabled once a document has been opened.
    EXPECT_TRUE(m_mngr->TeSpeedButton2->isEnabled());
    m_mngr->TeSPageControl1->setCurrentWidget(m_mngr->OpenedFilePage);
    m_mngr->ListBox1->setCurrentItem(m_mngr->ListBox1->topLevelItem(0));
    QString shownTitle;
    // The properties dialog runs modally; this zero-delay timer fires inside its loop, keeps its
    // title and accepts it.
    QTimer::singleShot(0, [&] {
        if (auto *d = qobject_cast<TFileProperties *>(QApplication::activeModalWidget())) {
            shownTitle = d->windowTitle();
            d->accept();
        }
    });
    m_mngr->TeSpeedButton2->click();
    EXPECT_EQ(shownTitle, "File Properties of a.qyf");
}

} // namespace
