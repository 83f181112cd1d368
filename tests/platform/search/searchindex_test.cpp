/*
 * Tests SearchIndex on disk: rows keep their values and types, markStale flags only rows already
 * stored, and a file that is not a database or has other columns is rebuilt empty. A full or
 * read-only disk must make open fail without touching the file's bytes. Where ORLIX_SQLITE3 names
 * a sqlite3 shell, the file is also inspected from outside the program.
 */
#include "platform/search/searchindex.h"
#include "searchfixture.h"

#include "testsupport.h"

#include <QFile>
#include <QProcess>

#include <functional>
#include <sys/mount.h>

using namespace orlix::search;

namespace {

#ifdef ORLIX_SQLITE3
// Runs the sqlite3 shell over file; its standard output, trimmed.
QString sqliteShell(const QString &file, const QString &sql)
{
    QProcess p;
    // The shell opens the file with -readonly, so inspecting it cannot change what the tests
    // check.
    p.start(ORLIX_SQLITE3, {"-readonly", file, sql});
    // After at most 30 seconds, whatever output exists is read.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
#endif

TEST(SearchIndex, RowsStoreTheirValuesWithTheirTypes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("index.db");
    QString error;
    {
        SearchIndex index(fixtureColumns());
        ASSERT_TRUE(index.open(file, error)) << error.toStdString();
        // A freshly created file does not count as rebuilt.
        EXPECT_FALSE(index.wasRebuilt());
        fillFixture(index);
        SearchRow row;
        ASSERT_TRUE(index.row("/d/c.qyf", row, error));
        EXPECT_EQ(row.extension, ".qyf");
        // The text "512" stays text, 1024.0 stays a double, and an absent value comes back as an
        // invalid QVariant.
        EXPECT_EQ(row.values.at(3), QVariant("512"));
        EXPECT_EQ(row.values.at(4), QVariant(1024.0));
        EXPECT_FALSE(row.values.at(0).isValid());
        ASSERT_TRUE(index.remove("/d/c.qyf", error));
        EXPECT_FALSE(index.row("/d/c.qyf", row, error));
        // After row c is removed, rows a and b remain.
        EXPECT_EQ(index.entries(error).keys().size(), 2);
    }
#ifdef ORLIX_SQLITE3
    // These checks run after the block has destroyed the index, so the shell sees the file as the
    // index left it.
    EXPECT_EQ(sqliteShell(file, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(sqliteShell(file, "PRAGMA journal_mode"), "wal");
    // Only rows a and b remain, sorted by path. FrameWidth is stored as an integer for both, and
    // the apostrophe in O'Brien is stored as it is.
    EXPECT_EQ(sqliteShell(file, "SELECT typeof(\"Tavrin.Orlix.FrameWidth\"), "
                                "\"Tavrin.Orlix.Tag1\" FROM items ORDER BY path"),
              "integer|O'Brien\ninteger|control");
#endif
}

TEST(SearchIndex, MarkingStaleTouchesOnlyRememberedRows)
{
    QTemporaryDir dir;
    SearchIndex index(fixtureColumns());
    QString error;
    ASSERT_TRUE(index.open(dir.filePath("index.db"), error));
    fillFixture(index);
    // The list holds an unknown path and a duplicate. The call still succeeds, and b is listed as
    // stale only once.
    ASSERT_TRUE(index.markStale({"/d/b.QYF", "/d/unknown.qyf", "/d/b.QYF"}, error));
    EXPECT_EQ(index.stalePaths(error), QStringList{"/d/b.QYF"});
    // Marking rows stale keeps them: all three are still listed.
    EXPECT_EQ(index.entries(error).size(), 3);
    EXPECT_TRUE(index.entries(error).value("/d/b.QYF").stale);
    EXPECT_FALSE(index.entries(error).value("/d/a.qyf").stale);
}

TEST(SearchIndex, DamagedOrOtherIndexesAreBuiltAnew)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("index.db");
    const auto writeFile = [&](const QByteArray &bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    // Each reopen must report a rebuild and an empty index. The fill that follows leaves a valid
    // six-column file for the next case.
    const auto reopenIsEmpty = [&](const QStringList &columns) {
        SearchIndex index(columns);
        QString error;
        EXPECT_TRUE(index.open(file, error)) << error.toStdString();
        EXPECT_TRUE(index.wasRebuilt());
        EXPECT_TRUE(index.entries(error).isEmpty());
        fillFixture(index);
    };
    // Not a database at all.
    writeFile(QByteArray(8192, 'x'));
    // The 8192 bytes of 'x' are not a database. After this call fills the index, the next call
    // asks for only the first four columns, so the six-column file counts as another program's
    // index.
    reopenIsEmpty(fixtureColumns());
    // An index with other columns (an older program's).
    reopenIsEmpty(fixtureColumns().mid(0, 4));
}

// A full or read-only disk is no damage: the index stays whole, and open says why.
TEST(SearchIndex, AnIndexThatCannotBeOpenedIsLeftAsItIs)
{
    // A tmpfs of 4 << 20 = 4,194,304 bytes, small enough to fill.
    orlix::test::SmallDisk disk(qint64(4) << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error().toStdString() << ")";
    const QString file = disk.file("index.db");
    QString error;
    {
        SearchIndex index(fixtureColumns());
        ASSERT_TRUE(index.open(file, error)) << error.toStdString();
        // The 2000 puts go between begin and commit.
        ASSERT_TRUE(index.begin(error));
        for (int i = 0; i < 2000; ++i)
            ASSERT_TRUE(
                index.put(fixtureRow(QStringLiteral("/d/%1.qyf").arg(i),
                                     {"M1", "2024-01-02", "P30", "tag", qint64(512), qint64(1)}),
                          error));
        ASSERT_TRUE(index.commit(error));
    }
    // The snapshot is taken after the index is destroyed, so it holds every committed row.
    const QByteArray intact = orlix::test::readFile(file);
    const QByteArray where = QFile::encodeName(disk.path());
    // Each case spoils the disk and expects open to fail with the shared prefix and the case's own
    // reason. It then mends the disk and expects the same bytes and all 2000 rows back.
    const struct
    {
        const char *what;
        std::function<bool()> spoil;
        std::function<void()> mend;
        QString reason;
    } cases[] = {
        {"a full disk", [&] { return disk.leaveFree(0); }, [&] { disk.release(); },
         "(No space left on device)"},
        {"a read-only disk",
         [&] {
             // Remounting needs privilege. If it fails, spoil returns false and the ASSERT below
             // stops the test.
             return ::mount(nullptr, where.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) ==
                    0;
         },
         [&] { ::mount(nullptr, where.constData(), nullptr, MS_REMOUNT, nullptr); },
         "The file cannot be written."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The result of spoil is asserted; the result of mend is not checked.
        ASSERT_TRUE(c.spoil());
        {
            SearchIndex index(fixtureColumns());
            EXPECT_FALSE(index.open(file, error));
            EXPECT_TRUE(error.startsWith("The search index " + file + " cannot be updated: "))
                << error.toStdString();
            EXPECT_TRUE(error.endsWith(c.reason)) << error.toStdString();
            // A refusal from the disk must not be treated as damage, so no rebuild may happen.
            EXPECT_FALSE(index.wasRebuilt());
        }
        c.mend();
        // The bytes are compared only after mending, because the read-only remount is undone
        // first.
        EXPECT_EQ(orlix::test::readFile(file), intact);
        SearchIndex index(fixtureColumns());
        ASSERT_TRUE(index.open(file, error)) << error.toStdString();
        EXPECT_FALSE(index.wasRebuilt());
        EXPECT_EQ(index.entries(error).size(), 2000);
    }
}

} // namespace
