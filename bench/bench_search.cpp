// The desktop-search indexer against its yardsticks, on one generated tree of
// 2,000 data files in 20 folders:
//  - indexing every file into a fresh index, against reading the same
//    properties with readQYFHeldProperties alone (target: at most 1.5 times);
//  - walking the indexed tree again with nothing changed, against listing the
//    tree with QDirIterator and stat (target: at most 2 times).

#include "datafile/tqyfproperties.h"
#include "platform/storage/newstorage.h"
#include "platform/storage/propertysetstorage.h"
#include "propertyhandler/qyfiprops.h"
#include "propertyhandler/qyfpropertyreader.h"
#include "shell/tsearchindexer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/stat.h>

namespace {

// File i goes to folder exp(i % 20), so each of the 20 folders holds 100 files.
constexpr int kFiles = 2000;
constexpr int kFolders = 20;

// Built once on first use inside a QTemporaryDir, which deletes the whole tree when the static is
// destroyed at exit.
struct Tree
{
    Tree()
    {
        // The canonical path resolves any links in the temporary directory's path, so root and
        // every path below it name the real location.
        root = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/data");
        for (int i = 0; i < kFiles; ++i) {
            const QString folder = root + QStringLiteral("/exp%1").arg(i % kFolders);
            QDir().mkpath(folder);
            const QString path = folder + QStringLiteral("/run%1.qyf").arg(i);
            TQYFProperties p;
            p.fScanMode = SM_XY_MOVIE;
            p.fFrameWidth = 512;
            p.fFrameHeight = 512;
            // Magnification cycles through 1 to 7, the animal ID through 50 values and the tag
            // through 9, so the files' property values differ.
            p.fMagnification = 1.0 + i % 7;
            p.fComments = QStringLiteral("acquisition %1").arg(i);
            std::shared_ptr<IStorage> storage;
            // The comma expression first creates the storage file into storage and then passes it
            // to the property-set wrapper; neither call's result is checked.
            orlix::PropertySetStorage sets(
                (NewCreateStorage(path.toStdU16String(), 0x1012, storage), storage));
            std::unique_ptr<orlix::PropertyStorage> set;
            sets.Create(orlix::FMTID_UserDefinedProperties, 0x1012, set);
            p.WriteProperties(*set, QStringLiteral("bench"));
            TQYFProperties::WriteProperty(*set, QStringLiteral("Animal ID"), QStringLiteral("M%1").arg(i % 50));
            TQYFProperties::WriteProperty(*set, QStringLiteral("Tag 1"), QStringLiteral("session %1").arg(i % 9));
            paths << path;
        }
    }
    QTemporaryDir dir;
    QString root;
    QStringList paths;
};

Tree &tree()
{
    static Tree t;
    return t;
}

// Baseline for indexing: each file's held properties are read directly, with no index. The count
// is summed so the reads are not optimised away.
void BM_ReadPropertiesOnly(benchmark::State &state)
{
    Tree &t = tree();
    for (auto _ : state) {
        std::size_t held = 0;
        for (const QString &path : t.paths) {
            std::vector<QYFHeldProperty> values;
            readQYFHeldProperties(path.toStdU16String(), QYFIPropCount, values);
            held += values.size();
        }
        benchmark::DoNotOptimize(held);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ReadPropertiesOnly)->Unit(benchmark::kMillisecond);

// Each iteration starts from an empty index. Deleting it with its -wal and -shm companions,
// opening it and setting the folder all happen while timing is paused, so only WalkNow is
// measured.
void BM_IndexFreshTree(benchmark::State &state)
{
    Tree &t = tree();
    const QString index = t.dir.filePath(QStringLiteral("fresh.db"));
    for (auto _ : state) {
        state.PauseTiming();
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(index + QLatin1String(suffix));
        TSearchIndexer indexer;
        QString error;
        indexer.Open(index, error);
        indexer.SetFolders({t.root});
        state.ResumeTiming();
        indexer.WalkNow();
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_IndexFreshTree)->Unit(benchmark::kMillisecond);

// Baseline for the rewalk: list every .qyf below root and stat each one. Size and mtime are summed
// to keep the calls.
void BM_ListTreeWithStat(benchmark::State &state)
{
    Tree &t = tree();
    for (auto _ : state) {
        qint64 bytes = 0;
        QDirIterator it(t.root, {QStringLiteral("*.qyf")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            struct stat st{};
            ::stat(QFile::encodeName(it.next()).constData(), &st);
            bytes += st.st_size + st.st_mtime;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ListTreeWithStat)->Unit(benchmark::kMillisecond);

// The first WalkNow runs before the timed loop and fills kept.db, which is separate from fresh.db.
// Each timed walk therefore finds all 2,000 files already indexed and unchanged.
void BM_RewalkUnchangedTree(benchmark::State &state)
{
    Tree &t = tree();
    TSearchIndexer indexer;
    QString error;
    indexer.Open(t.dir.filePath(QStringLiteral("kept.db")), error);
    indexer.SetFolders({t.root});
    indexer.WalkNow();
    for (auto _ : state)
        indexer.WalkNow();
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_RewalkUnchangedTree)->Unit(benchmark::kMillisecond);

} // namespace
