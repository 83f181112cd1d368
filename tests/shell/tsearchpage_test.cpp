// The "Search For Files" page over generated trees (offscreen): its controls,
// simple and typed searches, a quoted value, errors, "Stop Display" in the
// middle of a listing, a double-click that opens the file, and the reread of
// an edited file's row after a real shutdown.

#include "shell/tsearchpage.h"

#include "common/widgets/promptservice.h"
#include "datafile/tfilelist.h"
#include "datafile/tjovfile.h"
#include "shell/samplefile.h"
#include "shell/tfilemngr.h"
#include "shell/tsearchindexer.h"
#include "shell/tshellwindows.h"

#include "searchfiles.h"
#include "shellfixture.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTreeWidget>

#include <chrono>
#include <functional>

namespace {

using namespace orlix::test;

// SetUp does not create root. Tests create it through writeSearchFile or mkpath, and until then
// the indexer's only folder is missing.
class SearchPageTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        root = QFileInfo(m_dir.path()).canonicalFilePath() + "/tree";
        QString error;
        ASSERT_TRUE(indexer.Open(m_dir.file("index.db"), error)) << error.toStdString();
        indexer.SetFolders({root});
    }

    // Clicks button and waits for the listing; the listed paths.
    static QStringList listAfter(TSearchPage &page, QPushButton *button)
    {
        button->click();
        EXPECT_TRUE(waitForListing(page));
        return listed(page);
    }
    static bool waitForListing(const TSearchPage &page)
    {
        // Polls every millisecond for up to ten seconds until the page stops listing.
        return waitFor([&] { return !page.IsListing(); }, std::chrono::seconds(10),
                       std::chrono::milliseconds(1));
    }
    static QStringList listed(const TSearchPage &page)
    {
        // Only the first column's text is taken, in the order shown, so the tests also check the
        // listing's order.
        QStringList out;
        for (int i = 0; i < page.ListBox3->topLevelItemCount(); ++i)
            out << page.ListBox3->topLevelItem(i)->text(0);
        return out;
    }
    static void choose(QListWidget *list, const QString &item)
    {
        // Selects by position in ConditionItems(), which assumes that each list widget holds the
        // items in that order. An unknown item gives -1, which leaves no current row.
        list->setCurrentRow(TSearchPage::ConditionItems().indexOf(item));
    }

    QString root;
    TSearchIndexer indexer;
};

TEST_F(SearchPageTest, PageHoldsEveryControlWithItsText)
{
    TSearchPage page(&indexer, {});
    EXPECT_EQ(page.SimpleGroup->title(), " Simple Boolean Search ");
    EXPECT_EQ(page.SqlGroup->title(), " SQL Query ");
    EXPECT_EQ(page.TeLabel3->text(), "SELECT System.ItemPathDisplay, Tavrin.Orlix.CreatedOn");
    EXPECT_EQ(page.FromLabel->text(), "FROM SYSTEMINDEX");
    EXPECT_EQ(page.TeMemo1->toPlainText(), "WHERE System.FileExtension = '.qyf'");
    EXPECT_EQ(page.TeLabel1->text(), "0 File Found");
    EXPECT_EQ(page.HintLabel->text(), "Double-click on file name to open file");
    EXPECT_EQ(page.TeButton2->text(), "Clear Search List");
    EXPECT_EQ(page.TeButton4->text(), "Stop Display");
    EXPECT_EQ(page.tefxRadioButton1->text(), "");
    EXPECT_EQ(page.tefxRadioButton2->text(), "AND");
    EXPECT_EQ(page.tefxRadioButton3->text(), "OR");
    EXPECT_EQ(page.ListBox3->headerItem()->text(0), "Full File Name");
    EXPECT_EQ(page.ListBox3->headerItem()->text(1), "Created On");
    // The widths 630 and 150 are the column sizes the page sets before any resize.
    EXPECT_EQ(page.ListBox3->header()->sectionSize(0), 630);
    EXPECT_EQ(page.ListBox3->header()->sectionSize(1), 150);
    ASSERT_EQ(page.TeSListBox1->count(), 30);
    EXPECT_EQ(page.TeSListBox1->item(1)->text(), "Animal ID");
    EXPECT_EQ(page.TeSListBox3->item(29)->text(), "Tag 20");
    // Every item names a column of the index.
    const QStringList columns = TSearchIndexer::Columns();
    // CanonicalName maps each shown item to a column name; every item must map to a column, so any
    // condition a user picks can be queried.
    for (const QString &item : TSearchPage::ConditionItems())
        EXPECT_TRUE(columns.contains(TSearchPage::CanonicalName(item))) << item.toStdString();
    // The right condition follows the radio buttons.
    EXPECT_TRUE(page.tefxRadioButton1->isChecked());
    EXPECT_FALSE(page.TeSListBox3->isEnabled());
    page.tefxRadioButton3->click();
    EXPECT_TRUE(page.TeSListBox3->isEnabled() && page.TeSEdit2->isEnabled() &&
                page.tefxCheckBox2->isEnabled());
    page.tefxRadioButton1->click();
    EXPECT_FALSE(page.TeSEdit2->isEnabled());
    // Showing the page starts a walk in slices.
    page.show();
    // The walk runs in slices, so it is still going right after show returns.
    EXPECT_TRUE(indexer.IsWalking());
    // Without an index nothing can be searched.
    TSearchPage bare(nullptr, {});
    EXPECT_FALSE(bare.TeButton1->isEnabled());
    EXPECT_FALSE(bare.TeButton3->isEnabled());
}

// Listed at the screen's width, the "Created On" column shows its dates whole
// and the names take the rest of the list.
TEST_F(SearchPageTest, CreatedOnShowsItsDatesWhole)
{
    const QString date = QStringLiteral("Tuesday, 15 December 2026 05:34:12");
    writeSearchFile(root + "/a.qyf", "M12");
    setSearchProperty(root + "/a.qyf", "Created on", date);
    indexer.WalkNow();
    TSearchPage page(&indexer, {});
    const int screenWidth = page.screen()->availableGeometry().width();
    page.resize(screenWidth, 500);
    page.show();
    EXPECT_EQ(listAfter(page, page.TeButton3), QStringList{root + "/a.qyf"});
    // The layout is checked at the full screen width and at three quarters of it (for example 1920
    // and 1440).
    for (const int width : {screenWidth, screenWidth * 3 / 4}) {
        page.resize(width, 500);
        QCoreApplication::processEvents();
        const QTreeWidget *list = page.ListBox3;
        // Four pixels beyond the text's advance are required so that the date is not elided.
        EXPECT_GE(list->columnWidth(1), list->fontMetrics().horizontalAdvance(date) + 4) << width;
        // The two columns together fill the viewport exactly, with no gap and no scroll.
        EXPECT_EQ(list->columnWidth(0) + list->columnWidth(1), list->viewport()->width()) << width;
    }
}

TEST_F(SearchPageTest, SimpleAndTypedSearchesListTheMatchingFiles)
{
    writeSearchFile(root + "/a.qyf", "M12");
    writeSearchFile(root + "/b.qyf", "M13");
    setSearchProperty(root + "/b.qyf", "Tag 5", "O'Brien");
    writeSearchFile(root + "/sub/c.QYF", "m12");
    setSearchProperty(root + "/sub/c.QYF", "Created on", "Monday");
    indexer.WalkNow();
    TSearchPage page(&indexer, {});
    ScriptedPrompts prompts;

    // No condition: every file.
    EXPECT_EQ(listAfter(page, page.TeButton3),
              (QStringList{root + "/a.qyf", root + "/b.qyf", root + "/sub/c.QYF"}));
    EXPECT_EQ(page.TeLabel1->text(), "3 files found");

    choose(page.TeSListBox1, "Animal ID");
    page.TeSEdit1->setText("M12");
    // The value m12 in c.QYF matches M12, so the comparison ignores case.
    EXPECT_EQ(listAfter(page, page.TeButton3), (QStringList{root + "/a.qyf", root + "/sub/c.QYF"}));
    // createdOnStringList runs parallel to the listed rows. Its entry at index 1 belongs to
    // sub/c.QYF, the only file given a "Created on" value.
    EXPECT_EQ(page.createdOnStringList.size(), 2);
    EXPECT_EQ(page.createdOnStringList.at(1), "Monday");
    EXPECT_EQ(page.ListBox3->topLevelItem(1)->text(1), "Monday");

    // A quote in the value finds the value holding it.
    choose(page.TeSListBox1, "Tag 5");
    page.TeSEdit1->setText("O'Brien");
    EXPECT_EQ(listAfter(page, page.TeButton3), QStringList{root + "/b.qyf"});
    EXPECT_EQ(page.TeLabel1->text(), "1 file found");

    // NOT on the left, OR with the right.
    choose(page.TeSListBox1, "Animal ID");
    page.TeSEdit1->setText("M12");
    page.tefxCheckBox1->setChecked(true);
    page.tefxRadioButton3->click();
    choose(page.TeSListBox3, "Animal ID");
    page.TeSEdit2->setText("m12");
    page.tefxCheckBox2->setChecked(false);
    // The condition is NOT (Animal ID = M12) OR Animal ID = m12. b.qyf passes the left side, and
    // a.qyf and c.QYF pass the right side because case is ignored, so all three files are listed.
    EXPECT_EQ(listAfter(page, page.TeButton3),
              (QStringList{root + "/a.qyf", root + "/b.qyf", root + "/sub/c.QYF"}));
    page.tefxRadioButton2->click(); // AND: no file is both
    // With AND, the left side excludes a.qyf and c.QYF, and b.qyf fails the right side.
    EXPECT_EQ(listAfter(page, page.TeButton3), QStringList{});
    // The count uses "file" for both 0 and 1, and "files" only above one.
    EXPECT_EQ(page.TeLabel1->text(), "0 file found");

    // Typed conditions.
    page.TeMemo1->setPlainText("WHERE Tavrin.Orlix.AnimalID = 'M13'\nOR Tavrin.Orlix.Tag5 LIKE 'o''b%'");
    EXPECT_EQ(listAfter(page, page.TeButton1), QStringList{root + "/b.qyf"});
    // '.QYF' matches all three extensions, and DESC reverses the path order.
    page.TeMemo1->setPlainText("WHERE System.FileExtension = '.QYF' ORDER BY System.ItemPathDisplay DESC");
    EXPECT_EQ(listAfter(page, page.TeButton1),
              (QStringList{root + "/sub/c.QYF", root + "/b.qyf", root + "/a.qyf"}));
    page.TeButton2->click();
    EXPECT_EQ(page.ListBox3->topLevelItemCount(), 0);
    EXPECT_TRUE(page.createdOnStringList.isEmpty());
    EXPECT_TRUE(prompts.records().empty());
}

TEST_F(SearchPageTest, BadConditionsFailWithTheReason)
{
    writeSearchFile(root + "/a.qyf", "M12");
    indexer.WalkNow();
    TSearchPage page(&indexer, {});
    ScriptedPrompts prompts;
    page.TeMemo1->setPlainText("WHERE Tavrin.Orlix.AnimalID = 'M12'; DROP TABLE items");
    EXPECT_EQ(listAfter(page, page.TeButton1), QStringList{});
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].type, mtError);
    // Column 36 is the semicolon: "WHERE " takes columns 1 to 6, the name 7 to 27, " = " 28 to 30
    // and 'M12' 31 to 35.
    EXPECT_EQ(prompts.records()[0].text,
              "Query failed.\nExpected a name, an operator, a quoted text or a number at line 1, "
              "column 36.");
    // Only the right condition chosen.
    page.tefxRadioButton2->click();
    // AND is chosen with only the right condition set, because the left list has no current row,
    // and the page refuses this combination with an error.
    choose(page.TeSListBox3, "Age");
    EXPECT_EQ(listAfter(page, page.TeButton3), QStringList{});
    ASSERT_EQ(prompts.records().size(), 2u);
    EXPECT_TRUE(prompts.records()[1].text.startsWith("Query failed.\n"));
    // An empty memo searches nothing.
    page.TeMemo1->clear();
    EXPECT_EQ(listAfter(page, page.TeButton1), QStringList{});
    EXPECT_EQ(prompts.records().size(), 2u);
    QString error;
    // The index still has its one entry, so the text after the semicolon never ran.
    EXPECT_EQ(indexer.Index().entries(error).size(), 1);
}

// A query refused before it runs empties the list, and the count says so
// instead of keeping the last listing's.
TEST_F(SearchPageTest, ARefusedQueryLeavesNoCountOfTheLastListing)
{
    writeSearchFile(root + "/a.qyf", "M12");
    indexer.WalkNow();
    TSearchPage page(&indexer, {});
    ScriptedPrompts prompts;
    const struct
    {
        const char *name;
        std::function<void()> refuse;
        bool box;
    } rows[] = {
        {"typed condition that does not parse",
         [&] {
             page.TeMemo1->setPlainText("WHERE Tavrin.Orlix.AnimalID ==");
             page.TeButton1->click();
         },
         true},
        {"only the right condition",
         [&] {
             page.tefxRadioButton2->click();
             choose(page.TeSListBox3, "Age");
             page.TeButton3->click();
             // The case ends by going back to no right condition, so the next case's simple search
             // again lists every file.
             page.tefxRadioButton1->click();
         },
         true},
        {"empty typed condition",
         [&] {
             page.TeMemo1->clear();
             page.TeButton1->click();
         },
         false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // No current left item makes the simple search list every file, which gives a listing of
        // one to refuse afterwards.
        page.TeSListBox1->clearSelection();
        page.TeSListBox1->setCurrentRow(-1);
        EXPECT_EQ(listAfter(page, page.TeButton3), QStringList{root + "/a.qyf"});
        ASSERT_EQ(page.TeLabel1->text(), "1 file found");
        const size_t boxes = prompts.records().size();
        row.refuse();
        EXPECT_TRUE(waitForListing(page));
        EXPECT_EQ(page.ListBox3->topLevelItemCount(), 0);
        EXPECT_EQ(page.TeLabel1->text(), "0 file found");
        // Only a query that fails shows a box; an empty typed condition is refused silently.
        EXPECT_EQ(prompts.records().size(), boxes + (row.box ? 1 : 0));
    }
}

// While a walk reads the folders, the page says that the index is being
// brought up to date, so that a query that misses new files is no surprise.
TEST_F(SearchPageTest, ThePageShowsWhileTheIndexIsBroughtUpToDate)
{
    for (int i = 0; i < 3; ++i)
        writeSearchFile(root + QString("/f%1.qyf").arg(i), "M12");
    TSearchPage page(&indexer, {});
    page.show();
    ASSERT_TRUE(indexer.IsWalking()) << "the page's show starts a walk";
    EXPECT_TRUE(page.IndexingLabel->isVisible());
    EXPECT_EQ(page.IndexingLabel->text(), "Updating the search index...");
    // A page made during the walk shows it from the start.
    TSearchPage second(&indexer, {});
    second.show();
    EXPECT_TRUE(second.IndexingLabel->isVisible());
    // Waiting up to twenty seconds lets the sliced walk finish through the event loop.
    ASSERT_TRUE(waitFor([&] { return !indexer.IsWalking(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(page.IndexingLabel->isVisible());
    EXPECT_FALSE(second.IndexingLabel->isVisible());
    // The next walk shows it again.
    indexer.StartWalk();
    EXPECT_TRUE(page.IndexingLabel->isVisible());
    // WalkNow runs a whole walk before returning, and its end hides the label again.
    indexer.WalkNow();
    EXPECT_FALSE(page.IndexingLabel->isVisible());
}

// An index that could not be opened (a full disk): the page says why, as plain text, and
// both searches stay off.
TEST_F(SearchPageTest, AnIndexThatCannotBeOpenedIsExplained)
{
    TSearchPage page(nullptr, {});
    page.show();
    const QString reason =
        "The search index /d/<b>x</b>.db cannot be updated: disk I/O error (No space left on device)";
    page.ShowIndexUnavailable(reason);
    EXPECT_TRUE(page.IndexingLabel->isVisible());
    EXPECT_EQ(page.IndexingLabel->text(), reason);
    EXPECT_EQ(page.IndexingLabel->textFormat(), Qt::PlainText);
    EXPECT_FALSE(page.TeButton1->isEnabled());
    EXPECT_FALSE(page.TeButton3->isEnabled());
    // A long reason wraps: the page grows no wider for it.
    TSearchPage plain(nullptr, {});
    EXPECT_LE(page.minimumSizeHint().width(), plain.minimumSizeHint().width());
}

TEST_F(SearchPageTest, StopDisplayKeepsTheRowsAlreadyListed)
{
    QString error;
    // The 20000 rows are put inside one transaction, from begin to commit.
    ASSERT_TRUE(indexer.Index().begin(error));
    orlix::search::SearchRow row;
    row.extension = ".qyf";
    for (int i = 0; i < 20000; ++i) {
        // The numbers are padded to six digits (42 gives /many/000042.qyf), so text order equals
        // number order and the last row listed is number n-1.
        row.path = QString("/many/%1.qyf").arg(i, 6, 10, QChar('0'));
        ASSERT_TRUE(indexer.Index().put(row, error));
    }
    ASSERT_TRUE(indexer.Index().commit(error));
    TSearchPage page(&indexer, {});
    bool stopped = false;
    // The first batch of inserted rows presses Stop Display exactly once, in the middle of the
    // listing.
    QObject::connect(page.ListBox3->model(), &QAbstractItemModel::rowsInserted, &page, [&] {
        if (!stopped) {
            stopped = true;
            page.TeButton4->click();
        }
    });
    page.TeButton1->click();
    // A second search cannot start while one lists.
    EXPECT_FALSE(page.TeButton1->isEnabled());
    EXPECT_FALSE(page.TeButton3->isEnabled());
    ASSERT_TRUE(waitForListing(page));
    const int n = page.ListBox3->topLevelItemCount();
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 20000);
    EXPECT_EQ(page.TeLabel1->text(), QString("%1 files found").arg(n));
    EXPECT_EQ(page.createdOnStringList.size(), n);
    EXPECT_EQ(page.ListBox3->topLevelItem(n - 1)->text(0), QString("/many/%1.qyf").arg(n - 1, 6, 10, QChar('0')));
    EXPECT_TRUE(page.TeButton1->isEnabled());
    // Stopping restores the cursor that was overridden while the page was listing.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A page that goes while it lists takes its hourglass with it.
    auto listing = std::make_unique<TSearchPage>(&indexer, std::function<void(const QString &)>{});
    listing->TeButton1->click();
    ASSERT_TRUE(listing->IsListing());
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    listing.reset();
    // Destroying the page in the middle of a listing removes its override cursor too.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SearchPageTest, DoubleClickOpensTheFileInTheFileManager)
{
    QDir().mkpath(root);
    QString error;
    // The first number becomes the frame width, as the later queries on 64 and 32 show.
    ASSERT_TRUE(SampleFile::Write(root + "/sample.qyf", {64, 48, 3, 16, 12, 10}, error))
        << error.toStdString();
    indexer.WalkNow();
    TFileMngr mngr;
    mngr.WindowFactory().SetShowWindows(false);
    mngr.SetSearchIndexer(&indexer);
    TSearchPage &page = *mngr.SearchPage();
    ASSERT_EQ(listAfter(page, page.TeButton1), QStringList{root + "/sample.qyf"});
    // The signal is emitted directly, which is the path a double-click on the first row takes.
    emit page.ListBox3->itemDoubleClicked(page.ListBox3->topLevelItem(0), 0);
    ASSERT_EQ(mngr.fileList().Count(), 1);
    EXPECT_EQ(mngr.ListBox1->topLevelItemCount(), 1);
    // Its folder is walked from now on.
    EXPECT_TRUE(indexer.Folders().contains(root));
}

QByteArray indexDigest(const QString &file)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The "-wal" file is hashed as well, so a change held only there still alters the digest.
    for (const char *suffix : {"", "-wal"})
        hash.addData(readFile(file + suffix));
    return hash.result();
}

TEST_F(SearchPageTest, ShutdownAfterAnEditRereadsThatRowOnly)
{
    QDir().mkpath(root);
    QString error;
    const QString edited = root + "/edited.qyf", other = root + "/other.qyf";
    ASSERT_TRUE(SampleFile::Write(edited, {64, 48, 3, 16, 12, 10}, error));
    ASSERT_TRUE(SampleFile::Write(other, {64, 48, 3, 16, 12, 10}, error));
    indexer.WalkNow();
    const int tag5 = TSearchIndexer::Columns().indexOf("Tavrin.Orlix.Tag5");
    // Reads through EXPECT, so a missing row is reported, and an invalid value is returned for it.
    const auto tagOf = [&](const QString &path) {
        orlix::search::SearchRow row;
        QString e;
        EXPECT_TRUE(indexer.Index().row(path, row, e));
        return row.values.value(tag5);
    };

    // Without an edit the index is left as it is.
    const QByteArray before = indexDigest(m_dir.file("index.db"));
    {
        auto windows = std::make_unique<TShellWindows>(TCommandLine::parse({}));
        windows->SetSearchIndexer(&indexer);
        windows->mainform.show();
        EXPECT_TRUE(windows->mainform.close());
        settle();
    }
    settle();
    // A close that reported no edited file leaves the index file and its "-wal" companion
    // unchanged byte for byte.
    EXPECT_EQ(indexDigest(m_dir.file("index.db")), before);

    // Both files change on disk; only the one reported as edited is reread.
    setSearchProperty(other, "Tag 5", "unreported");
    {
        ScriptedPrompts prompts;
        auto windows = std::make_unique<TShellWindows>(TCommandLine::parse({edited}));
        windows->SetSearchIndexer(&indexer);
        windows->fileMngr.WindowFactory().SetShowWindows(false);
        windows->Show();
        settle();
        ASSERT_EQ(windows->fileMngr.fileList().Count(), 1);
        ASSERT_TRUE(windows->fileMngr.fileList().JovFiles(0)->WriteProperty("Tag 5", "edited"));
        // Only this path is reported as edited, and closing marks its row stale, as the next check
        // shows.
        windows->mainform.AddModifiedFile(edited);
        EXPECT_TRUE(windows->mainform.close());
        settle();
        EXPECT_EQ(indexer.Index().stalePaths(error), QStringList{edited});
        windows.reset();
        settle();
        EXPECT_TRUE(prompts.records().empty());
    }
    ASSERT_TRUE(indexer.RefreshStale(error)) << error.toStdString();
    EXPECT_EQ(tagOf(edited), QVariant("edited"));
    // other.qyf's row was not reread, because RefreshStale reads stale rows only.
    EXPECT_FALSE(tagOf(other).isValid());
}

// A data file open in the program when the walk reaches it (its document holds it
// exclusively) is read through the document: a typed search finds it by a property, with
// its "Created On", and its row is fresh.
TEST_F(SearchPageTest, AFileOpenInTheProgramIsFoundByItsProperties)
{
    QDir().mkpath(root);
    QString error;
    const QString open = root + "/open.qyf", closed = root + "/closed.qyf";
    ASSERT_TRUE(SampleFile::Write(open, {64, 48, 3, 16, 12, 10}, error)) << error.toStdString();
    ASSERT_TRUE(SampleFile::Write(closed, {32, 48, 3, 16, 12, 10}, error)) << error.toStdString();
    ScriptedPrompts prompts;
    // The file stays open in the program through the walk below, so the walk must read it through
    // the document.
    auto windows = std::make_unique<TShellWindows>(TCommandLine::parse({open}));
    windows->SetSearchIndexer(&indexer);
    windows->fileMngr.WindowFactory().SetShowWindows(false);
    windows->Show();
    settle();
    ASSERT_EQ(windows->fileMngr.fileList().Count(), 1);
    indexer.WalkNow();

    TSearchPage page(&indexer, {});
    page.TeMemo1->setPlainText("WHERE Tavrin.Orlix.FrameWidth = 64");
    EXPECT_EQ(listAfter(page, page.TeButton1), QStringList{open});
    ASSERT_EQ(page.ListBox3->topLevelItemCount(), 1);
    // "Created On" shows the same text as the open document's creation date, and that text is not
    // empty.
    EXPECT_EQ(page.ListBox3->topLevelItem(0)->text(1),
              windows->fileMngr.fileList().JovFiles(0)->Properties().fCreationDate);
    EXPECT_FALSE(page.ListBox3->topLevelItem(0)->text(1).isEmpty());
    page.TeMemo1->setPlainText("WHERE Tavrin.Orlix.FrameWidth = 32");
    EXPECT_EQ(listAfter(page, page.TeButton1), QStringList{closed});
    // Both rows are fresh: reading through the document did not leave the open file stale.
    EXPECT_TRUE(indexer.Index().stalePaths(error).isEmpty());

    EXPECT_TRUE(windows->mainform.close());
    settle();
    windows.reset();
    settle();
    EXPECT_TRUE(prompts.records().empty());
}

TEST_F(SearchPageTest, AFailedNotificationIsReportedAndClosingGoesOn)
{
    // The index is closed beforehand, so the notification made on close fails.
    indexer.Index().close();
    ScriptedPrompts prompts;
    auto windows = std::make_unique<TShellWindows>(TCommandLine::parse({}));
    windows->SetSearchIndexer(&indexer);
    windows->mainform.show();
    windows->mainform.AddModifiedFile(m_dir.file("edited.qyf"));
    EXPECT_TRUE(windows->mainform.close());
    settle();
    // Despite the failure the application goes on to terminate.
    EXPECT_TRUE(windows->mainform.bAppTerminates);
    ASSERT_FALSE(prompts.records().empty());
    EXPECT_TRUE(prompts.records()[0].text.startsWith(
        "Failed to notify Windows Indexing Services that properties were changed.\r\n"));
    // The message is longer than its fixed first line, so it carries more text after it.
    EXPECT_GT(prompts.records()[0].text.size(),
              QString("Failed to notify Windows Indexing Services that properties were changed.\r\n").size());
}

} // namespace
