// The file manager's folder view: which folders it watches, and how it takes in
// changes (several at once, read together after a short interval).

#include "shell/tfilemngr.h"
#include "shell/tfolderviewwatch.h"

#include "common/orlixu.h"

#include "shellfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QTreeView>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using orlix::test::waitFor;

class FolderViewWatchTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(m_dir.file("top/data/sub")));
        ASSERT_TRUE(QDir().mkpath(m_dir.file("top/other")));
        m_data = QDir(m_dir.file("top/data")).canonicalPath();
        Orlixu::SetDataDirectory(m_data);
        m_mngr = std::make_unique<TFileMngr>();
        m_mngr->WindowFactory().SetShowWindows(false);
        m_watch = m_mngr->findChild<TFolderViewWatch *>();
        ASSERT_TRUE(m_watch);
        m_treeModel = static_cast<QFileSystemModel *>(m_mngr->ShellTreeView1->model());
        m_listModel = static_cast<QFileSystemModel *>(m_mngr->ShellListView1->model());
        ASSERT_TRUE(waitFor([&] { return m_listModel->rowCount(listRoot()) == 1; }))
            << "the data folder lists its subfolder";
    }
    void TearDown() override
    {
        m_mngr.reset();
        settle();
        ShellTest::TearDown();
    }
    QModelIndex listRoot() const { return m_mngr->ShellListView1->rootIndex(); }
    static void touch(const QString &path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write("x");
    }

    QString m_data;
    std::unique_ptr<TFileMngr> m_mngr;
    TFolderViewWatch *m_watch = nullptr;
    QFileSystemModel *m_treeModel = nullptr;
    QFileSystemModel *m_listModel = nullptr;
};

TEST_F(FolderViewWatchTest, WatchesTheListedFolderAndTheExpandedFoldersShown)
{
    QTreeView *tree = m_mngr->ShellTreeView1;
    const QString top = QFileInfo(m_data).path();
    const QString sub = m_data + QStringLiteral("/sub");
    // The data folder is listed; the tree shows it inside its expanded parents.
    QStringList watched = m_watch->watchedFolders();
    EXPECT_TRUE(watched.contains(m_data));
    EXPECT_TRUE(watched.contains(top));
    EXPECT_FALSE(watched.contains(sub)) << "a folder the tree does not open is not watched";
    EXPECT_FALSE(watched.contains(m_dir.file("top/other")));

    tree->expand(m_treeModel->index(m_data));
    ASSERT_TRUE(waitFor([&] { return m_treeModel->rowCount(m_treeModel->index(m_data)) == 1; }));
    tree->expand(m_treeModel->index(sub));
    EXPECT_TRUE(m_watch->watchedFolders().contains(sub));

    // Collapsing the parent hides both; the listed folder stays watched for the list.
    tree->collapse(m_treeModel->index(top));
    watched = m_watch->watchedFolders();
    EXPECT_FALSE(watched.contains(top));
    EXPECT_FALSE(watched.contains(sub));
    EXPECT_TRUE(watched.contains(m_data));
    // Opening it again shows the subfolder that stayed expanded inside it.
    tree->expand(m_treeModel->index(top));
    EXPECT_TRUE(m_watch->watchedFolders().contains(sub));
}

TEST_F(FolderViewWatchTest, ABurstOfChangesIsReadTogether)
{
    int reads = 0;
    QObject::connect(m_listModel, &QFileSystemModel::directoryLoaded, m_watch,
                     [&](const QString &path) { reads += path == m_data; });
    for (int i = 0; i < 40; ++i)
        touch(m_data + QStringLiteral("/file%1.QYF").arg(i));
    ASSERT_TRUE(waitFor([&] { return m_listModel->rowCount(listRoot()) == 41; }))
        << m_listModel->rowCount(listRoot());
    // Let any further read come in, then count how often the folder was read.
    waitFor([] { return false; }, std::chrono::milliseconds(3 * TFolderViewWatch::kCoalesceMs));
    EXPECT_LE(reads, 3) << "40 new files";

    // Removed files and a new folder in an expanded tree folder show up too.
    m_mngr->ShellTreeView1->expand(m_treeModel->index(m_data));
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(QFile::remove(m_data + QStringLiteral("/file%1.QYF").arg(i)));
    ASSERT_TRUE(QDir().mkpath(m_data + QStringLiteral("/new")));
    EXPECT_TRUE(waitFor([&] { return m_listModel->rowCount(listRoot()) == 2; }));
    EXPECT_TRUE(
        waitFor([&] { return m_treeModel->index(m_data + QStringLiteral("/new")).isValid(); }));
}

// A folder that never stops changing is read less and less often, never
// less than once every kMaxCoalesceMs, and every change still shows.
TEST_F(FolderViewWatchTest, AFolderThatKeepsChangingIsReadLessOften)
{
    // A new file every 100 ms; each read of the folder shows a new row count.
    int reads = 0;
    int rows = m_listModel->rowCount(listRoot());
    QElapsedTimer t;
    t.start();
    int made = 0;
    while (t.elapsed() < 8 * TFolderViewWatch::kCoalesceMs) {
        touch(m_data + QStringLiteral("/storm%1.QYF").arg(made++));
        const qint64 next = t.elapsed() + 100;
        while (t.elapsed() < next) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const int now = m_listModel->rowCount(listRoot());
            reads += now != rows;
            rows = now;
        }
    }
    // Read at about 1, 3 and 7 s: a fixed interval would have read it 8 times.
    EXPECT_GE(reads, 2);
    EXPECT_LE(reads, 5);
    EXPECT_TRUE(waitFor([&] { return m_listModel->rowCount(listRoot()) == made + 1; }))
        << m_listModel->rowCount(listRoot());
}

} // namespace
