// The indexer over generated trees: files written by our writer and by an
// independent one (gsf), walk rules, unchanged files left unread, vanished
// files dropped, stale marking without reading and the reread of stale rows.

#include "shell/tsearchindexer.h"

#include "foreignpropertyfile.h"
#include "searchfiles.h"
#include "testsupport.h"

#include "platform/storage/storage.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace orlix::test;
using orlix::search::SearchRow;

namespace {

QByteArray digest(const QString &file)
{
    return QCryptographicHash::hash(readFile(file), QCryptographicHash::Sha256);
}

class SearchIndexerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The canonical path keeps the row keys, which the tests compare as strings, equal to what
        // the walk stores even when the scratch folder's path runs through a symbolic link.
        root = QFileInfo(dir.path()).canonicalFilePath() + "/data";
        QDir().mkpath(root);
        QString error;
        // Only the data tree is walked, so index.db and the "elsewhere" folder used below lie
        // outside it.
        ASSERT_TRUE(indexer.Open(dir.file("index.db"), error)) << error.toStdString();
        indexer.SetFolders({root});
    }

    // Looks the column up by its position in Columns(). A path without a row gives the string "<no
    // row>", a valid QVariant. So a missing row fails both an equality check and an
    // EXPECT_FALSE(isValid()) instead of passing as an empty value.
    QVariant value(const QString &path, const QString &name)
    {
        SearchRow row;
        QString error;
        if (!indexer.Index().row(path, row, error))
            return QStringLiteral("<no row>");
        return row.values.value(TSearchIndexer::Columns().indexOf(name));
    }

    // Sorted so that comparisons do not depend on the order in which the index returns its
    // entries.
    QStringList rows()
    {
        QString error;
        QStringList keys = indexer.Index().entries(error).keys();
        keys.sort();
        return keys;
    }

    // Members are destroyed in reverse order, so the indexer and its index go before the scratch
    // folder that holds index.db.
    ScratchDir dir;
    QString root;
    TSearchIndexer indexer;
};

TEST_F(SearchIndexerTest, WalkFollowsTheRulesAndReadsTheValues)
{
    writeSearchFile(root + "/a.qyf", "M12");
    writeSearchFile(root + "/sub/deeper/B.QYF", "M13");
    writeSearchFile(root + "/.hidden/c.qyf", "M14");
    writeSearchFile(dir.file("elsewhere/d.qyf"), "M15");
    // This link leads to a folder outside root; the expected rows show that d.qyf behind it is not
    // indexed.
    ASSERT_TRUE(QFile::link(dir.file("elsewhere"), root + "/link"));
    // The alias resolves to a.qyf, and the expected rows list that file once, under its own path
    // only.
    ASSERT_TRUE(QFile::link(root + "/a.qyf", root + "/sub/alias.qyf")); // the same file again
    // These 700 bytes are not a property file, yet the file still gets a row, checked below.
    ASSERT_TRUE(writeFile(root + "/broken.qyf", QByteArray(700, 'x')));
    ASSERT_TRUE(writeFile(root + "/notes.txt", "x"));

    indexer.WalkNow();
    // The hidden folder, the linked folder, the alias and notes.txt are absent, while the
    // upper-case extension of B.QYF is matched and kept as written.
    EXPECT_EQ(rows(), (QStringList{root + "/a.qyf", root + "/broken.qyf", root + "/sub/deeper/B.QYF"}));
    EXPECT_EQ(value(root + "/a.qyf", "Tavrin.Orlix.AnimalID"), QVariant("M12"));
    // Only the ID is passed to writeSearchFile, so 512, 1.5, 1 and "Line Scan" are values the test
    // expects it to write by itself. Integer and boolean properties come back as qint64.
    EXPECT_EQ(value(root + "/a.qyf", "Tavrin.Orlix.FrameWidth"), QVariant(qint64(512)));
    EXPECT_EQ(value(root + "/a.qyf", "Tavrin.Orlix.Magnification"), QVariant(1.5));
    EXPECT_EQ(value(root + "/a.qyf", "Tavrin.Orlix.SymmmetricYScan"), QVariant(qint64(1)));
    EXPECT_EQ(value(root + "/a.qyf", "Tavrin.Orlix.ScanMode"), QVariant("Line Scan"));
    EXPECT_EQ(value(root + "/sub/deeper/B.QYF", "Tavrin.Orlix.AnimalID"), QVariant("M13"));
    // Unreadable: a row with its path and extension only.
    SearchRow broken;
    QString error;
    ASSERT_TRUE(indexer.Index().row(root + "/broken.qyf", broken, error));
    // A file that cannot be read still keeps its extension in the row, while every value stays
    // invalid.
    EXPECT_EQ(broken.extension, ".qyf");
    for (const QVariant &v : broken.values)
        EXPECT_FALSE(v.isValid());
}

TEST_F(SearchIndexerTest, UnchangedFilesAreNotReadAgainAndVanishedOnesAreDropped)
{
    writeSearchFile(root + "/a.qyf", "M12");
    writeSearchFile(root + "/b.qyf", "M13");
    indexer.WalkNow();
    // A marker only a reread would replace.
    SearchRow row;
    QString error;
    ASSERT_TRUE(indexer.Index().row(root + "/a.qyf", row, error));
    // The stored row gets a value that no read of a.qyf could give. If "marker" survives the next
    // walk, the unchanged file was not read again.
    row.values[TSearchIndexer::Columns().indexOf("Tavrin.Orlix.AnimalID")] = "marker";
    ASSERT_TRUE(indexer.Index().put(row, error));
    // b.qyf goes before the second walk, which must drop its row.
    QFile::remove(root + "/b.qyf");
    indexer.WalkNow();
    EXPECT_EQ(value(root + "/a.qyf", "Tavrin.Orlix.AnimalID"), QVariant("marker"));
    EXPECT_EQ(rows(), QStringList{root + "/a.qyf"});
    // A new modification time is a change.
    QFile f(root + "/a.qyf");
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // A time five seconds ahead of now differs from the one recorded at the first walk, however
    // fast the test runs.
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5),
                              QFileDevice::FileModificationTime));
    f.close();
    indexer.WalkNow();
    // The reread replaced "marker" with the file's own value.
    EXPECT_EQ(value(root + "/a.qyf", "Tavrin.Orlix.AnimalID"), QVariant("M12"));
}

TEST_F(SearchIndexerTest, StaleMarkingReadsNothingAndTheRereadRefreshesTheRow)
{
    writeSearchFile(root + "/a.qyf", "M12");
    indexer.WalkNow();
    // The index is closed before hashing so that the whole file on disk is compared.
    indexer.Index().close();
    const QByteArray before = digest(dir.file("index.db"));
    QString error;
    ASSERT_TRUE(indexer.Open(dir.file("index.db"), error));
    // An empty list marks nothing, and the unchanged digest below shows that the call did not
    // write to the file either.
    ASSERT_TRUE(indexer.MarkStale({}, error));
    indexer.Index().close();
    EXPECT_EQ(digest(dir.file("index.db")), before);
    ASSERT_TRUE(indexer.Open(dir.file("index.db"), error));

    setSearchProperty(root + "/a.qyf", "Tag 5", "after the edit");
    // The "sub/.." form resolves to a.qyf and is stored under that plain path. gone.qyf has no row
    // and adds nothing, as the single stale path shows.
    ASSERT_TRUE(indexer.MarkStale({root + "/sub/../a.qyf", root + "/gone.qyf"}, error));
    EXPECT_EQ(indexer.Index().stalePaths(error), QStringList{root + "/a.qyf"});
    // Marking stale reads nothing: the row exists but still lacks the edited Tag5.
    EXPECT_FALSE(value(root + "/a.qyf", "Tavrin.Orlix.Tag5").isValid());
    // RefreshStale reads each stale row's file and clears its mark.
    ASSERT_TRUE(indexer.RefreshStale(error)) << error.toStdString();
    EXPECT_TRUE(indexer.Index().stalePaths(error).isEmpty());
    EXPECT_EQ(value(root + "/a.qyf", "Tavrin.Orlix.Tag5"), QVariant("after the edit"));
}

// A file that cannot be read when the walk reaches it (another program holds it
// exclusively) keeps a stale row without values, and the next walk reads it.
TEST_F(SearchIndexerTest, AFileUnreadableAtIndexTimeIsReadAtTheNextWalk)
{
    const QString path = root + "/held.qyf";
    writeSearchFile(path, "M12");
    {
        std::shared_ptr<IStorage> holder;
        // An exclusive open keeps the walk from reading the file for as long as holder lives in
        // this block.
        ASSERT_EQ(StgOpenStorage(path.toStdU16String(), nullptr,
                                 STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, holder),
                  S_OK);
        indexer.WalkNow();
        SearchRow row;
        QString error;
        ASSERT_TRUE(indexer.Index().row(path, row, error));
        EXPECT_TRUE(row.stale);
        for (const QVariant &v : row.values)
            EXPECT_FALSE(v.isValid());
    }
    // The file's modification time has not changed since the walk above, so this reread follows
    // from the stale mark alone.
    indexer.WalkNow();
    EXPECT_EQ(value(path, "Tavrin.Orlix.AnimalID"), QVariant("M12"));
    QString error;
    EXPECT_TRUE(indexer.Index().stalePaths(error).isEmpty());
}

TEST_F(SearchIndexerTest, RowValuesEqualWhatGsfReads)
{
    if (!haveProgram("gsf"))
        GTEST_SKIP() << "gsf is not installed";
    const QString path = root + "/foreign.qyf";
    // Each entry gives a property name, its type and its value. "Unknown Setting" has no column
    // checked below, but its presence must not stop the file from being indexed.
    const ProcessResult w = writeForeignPropertyFile(
        path, 1200,
        {{"Animal ID", "lpwstr", "O'Brien 7"},
         {"Frame Width", "i4", 320},
         {"Magnification", "r8", 2.5},
         {"Symmmetric Y Scan", "bool", true},
         {"Tag 5", "lpwstr", "x"},
         {"Unknown Setting", "i4", 9}});
    ASSERT_EQ(w.exitCode, 0) << w.err.toStdString();
    writeSearchFile(root + "/own.qyf", "M12");
    indexer.WalkNow();
    const ProcessResult foreign = runProgram(
        "gsf", {"props", path, "Animal ID", "Frame Width", "Magnification", "Symmmetric Y Scan", "Tag 5"});
    ASSERT_EQ(foreign.exitCode, 0) << foreign.err.toStdString();
    const QString out = QString::fromUtf8(foreign.out);
    // gsf's output shows that the file holds the expected values for an independent reader before
    // the index's values are compared with them.
    EXPECT_TRUE(out.contains("Animal ID: \t= \"O'Brien 7\"")) << out.toStdString();
    EXPECT_TRUE(out.contains("Frame Width: \t= 320"));
    EXPECT_TRUE(out.contains("Magnification: \t= 2.500000"));
    EXPECT_TRUE(out.contains("Symmmetric Y Scan: \t= TRUE"));
    EXPECT_EQ(value(path, "Tavrin.Orlix.AnimalID"), QVariant("O'Brien 7"));
    EXPECT_EQ(value(path, "Tavrin.Orlix.FrameWidth"), QVariant(qint64(320)));
    EXPECT_EQ(value(path, "Tavrin.Orlix.Magnification"), QVariant(2.5));
    // gsf prints the boolean as TRUE, while the index stores it as qint64 1.
    EXPECT_EQ(value(path, "Tavrin.Orlix.SymmmetricYScan"), QVariant(qint64(1)));
    EXPECT_EQ(value(path, "Tavrin.Orlix.Tag5"), QVariant("x"));

    // The file written by our own writer is read by gsf too, so both writers are checked against
    // the same independent reader.
    const ProcessResult own =
        runProgram("gsf", {"props", root + "/own.qyf", "Animal ID", "Frame Width", "Scan Mode"});
    ASSERT_EQ(own.exitCode, 0);
    const QString ownOut = QString::fromUtf8(own.out);
    EXPECT_TRUE(ownOut.contains("Animal ID: \t= \"M12\""));
    EXPECT_TRUE(ownOut.contains("Frame Width: \t= 512"));
    EXPECT_TRUE(ownOut.contains("Scan Mode: \t= \"Line Scan\""));
    EXPECT_EQ(value(root + "/own.qyf", "Tavrin.Orlix.ScanMode"), QVariant("Line Scan"));
}

// The index lives in the program's one data folder; an index that an earlier
// version left in a folder of its own moves there once and keeps its rows.
TEST(SearchIndexFolder, TheIndexLivesBesideTheDraftsAndAnOldOneMovesThere)
{
    const struct
    {
        const char *name;
        bool oldIndex;
        bool newIndex;
    } rows[] = {
        {"nothing yet", false, false},
        {"only the old index", true, false},
        {"both", true, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        ScopedEnv env;
        // XDG_DATA_HOME points into the scratch folder, so the old "Orlix" folder and the new
        // "orlix" folder, which differ only in case, both resolve below it.
        env.set("XDG_DATA_HOME", dir.path());
        const QString oldFile = dir.file("Orlix/searchindex.db"),
                      newFile = dir.file("orlix/searchindex.db");
        if (row.oldIndex) {
            QString error;
            ASSERT_TRUE(QDir().mkpath(dir.file("Orlix")));
            // One row is written into an index at the old place; the move must carry it over. old
            // is destroyed at the end of the block, before the move.
            orlix::search::SearchIndex old(TSearchIndexer::Columns());
            ASSERT_TRUE(old.open(oldFile, error)) << error.toStdString();
            SearchRow entry;
            entry.path = "/data/a.qyf";
            ASSERT_TRUE(old.put(entry, error)) << error.toStdString();
        }
        if (row.newIndex)
            ASSERT_TRUE(writeFile(newFile, "newer"));
        // In the rows without a new index there is no file yet; before is only compared in the
        // "both" row.
        const QByteArray before = readFile(newFile);

        // The call is made for its result and for the move it performs.
        EXPECT_EQ(TSearchIndexer::DefaultIndexFile(), newFile);
        if (row.newIndex) {
            // A later index is never replaced; the old one stays where it was.
            EXPECT_EQ(readFile(newFile), before);
            EXPECT_TRUE(QFileInfo::exists(oldFile));
            continue;
        }
        // In the remaining rows the old folder must be gone, whether it was moved away or never
        // made.
        EXPECT_FALSE(QFileInfo::exists(dir.file("Orlix")));
        if (!row.oldIndex)
            continue;
        TSearchIndexer indexer;
        QString error;
        ASSERT_TRUE(indexer.Open(newFile, error)) << error.toStdString();
        // The moved index opens at the new place with the row it had at the old one.
        EXPECT_EQ(indexer.Index().entries(error).keys(), QStringList{"/data/a.qyf"});
    }
}

} // namespace
