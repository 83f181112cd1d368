// Independent readers and writers of compound files check ours: python3-olefile and gsf
// read what we write; what gsf writes (version 3) we read.

#include "storagetestutil.h"
#include "testsupport.h"

#include "platform/storage/propertysetstorage.h"
#include "platform/storage/storage_p.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

using namespace orlix::test;

namespace {

constexpr CLSID kInteropFileClass{
    0x5BC02769, 0x74F0, 0x47DF, {0x92, 0x9E, 0x2E, 0x5D, 0x36, 0x30, 0xD9, 0xB5}};

// Prints the file as olefile sees it (refusing any defect it would only warn about): sector size,
// root class id, and every stream with its size and SHA-1, in JSON.
const char *kOleDump = R"(
import hashlib, json, sys, olefile
o = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
out = {'sector': o.sectorsize, 'clsid': o.root.clsid, 'streams': {}, 'storages': []}
for path in o.listdir(streams=True, storages=False):
    data = o.openstream(path).read()
    out['streams']['/'.join(path)] = [len(data), hashlib.sha1(data).hexdigest()]
for path in o.listdir(streams=False, storages=True):
    out['storages'].append('/'.join(path))
print(json.dumps(out))
)";

// Checks every storage's sibling tree: names in order (length, then upper-cased), the
// root of each tree black, no red node with a red child, equal black height on all paths.
const char *kTreeCheck = R"(
import sys, olefile
o = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
def key(e): return (len(e.name), e.name.upper())
def check(sid, lo, hi):
    if sid == olefile.NOSTREAM: return 1
    e = o.direntries[sid]
    k = key(e)
    assert (lo is None or lo < k) and (hi is None or k < hi), 'order at ' + e.name
    for c in (e.sid_left, e.sid_right):
        if e.color == 0 and c != olefile.NOSTREAM:
            assert o.direntries[c].color == 1, 'red child of red ' + e.name
    bl = check(e.sid_left, lo, k)
    br = check(e.sid_right, k, hi)
    assert bl == br, 'black height at ' + e.name
    return bl + (1 if e.color == 1 else 0)
def storage(sid):
    e = o.direntries[sid]
    if e.sid_child != olefile.NOSTREAM:
        assert o.direntries[e.sid_child].color == 1, 'red tree root under ' + e.name
    check(e.sid_child, None, None)
    for k in e.kids:
        if k.entry_type == olefile.STGTY_STORAGE: storage(k.sid)
storage(0)
print('ok')
)";

std::shared_ptr<IStorage> openFile(const QString &path, std::uint32_t mode)
{
    std::shared_ptr<IStorage> root;
    EXPECT_EQ(StgOpenStorage(u16(path), nullptr, mode, nullptr, 0, root), S_OK);
    return root;
}

QJsonObject oleDump(const QString &path)
{
    const ProcessResult r = runPython(kOleDump, {path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out).object();
}

QString sha1(const std::vector<std::uint8_t> &bytes)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                 QCryptographicHash::Sha1)
            .toHex());
}

struct Element
{
    QString path; // "/" between levels
    std::vector<std::uint8_t> bytes;
};

// A file like a data file: class id, streams in the root and in an episode storage, of
// sizes on both sides of the mini-stream cutoff.
std::vector<Element> writeSample(const QString &path, std::uint32_t sectorSize)
{
    std::vector<Element> elements = {
        {"\005DocumentSummaryInformation", pattern(700, 1)},
        {"Scanning Ch0_0", pattern(200000, 2)},
        {"Frame comments", pattern(4096, 3)},
        {"Region scan xy list", pattern(0, 4)},
        {"Episode 1/Scanning Ch1_0", pattern(50000, 5)},
        {"Episode 1/AI Channels", pattern(4095, 6)},
    };
    std::shared_ptr<IStorage> root;
    EXPECT_EQ(orlix::storage::createStorageWithSectorSize(u16(path), kCreate, sectorSize, root),
              S_OK);
    EXPECT_EQ(root->SetClass(kInteropFileClass), S_OK);
    std::shared_ptr<IStorage> episode;
    EXPECT_EQ(root->CreateStorage(u"Episode 1", kCreate, episode), S_OK);
    for (const Element &e : elements) {
        const bool nested = e.path.startsWith("Episode 1/");
        IStorage &parent = nested ? *episode : *root;
        EXPECT_EQ(writeWhole(parent, u16(nested ? e.path.mid(10) : e.path), e.bytes), S_OK);
    }
    return elements;
}

} // namespace

TEST(Interop, OlefileReadsWhatWeWrite)
{
    for (std::uint32_t sectorSize : {4096u, 512u}) {
        SCOPED_TRACE(sectorSize);
        ScratchDir dir;
        const QString path = dir.file("a.qyf");
        const auto elements = writeSample(path, sectorSize);
        const QJsonObject dump = oleDump(path);
        EXPECT_EQ(dump["sector"].toInt(), int(sectorSize));
        EXPECT_EQ(dump["clsid"].toString(), "5BC02769-74F0-47DF-929E-2E5D3630D9B5");
        EXPECT_EQ(dump["storages"].toArray(), QJsonArray{"Episode 1"});
        const QJsonObject streams = dump["streams"].toObject();
        EXPECT_EQ(streams.size(), qsizetype(elements.size()));
        for (const Element &e : elements) {
            const QJsonArray got = streams[e.path].toArray();
            EXPECT_EQ(got.at(0).toInteger(), qint64(e.bytes.size())) << e.path.toStdString();
            EXPECT_EQ(got.at(1).toString(), sha1(e.bytes)) << e.path.toStdString();
        }
    }
}

TEST(Interop, GsfReadsWhatWeWrite)
{
    ScratchDir dir;
    const QString path = dir.file("a.qyf");
    const auto elements = writeSample(path, 4096);
    const ProcessResult list = runProgram("gsf", {"list", path});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    for (const Element &e : elements) {
        if (e.path.startsWith('\005'))
            continue; // gsf lists control characters its own way
        const QRegularExpression line("\\bf\\s+(?:\\S+ \\S+\\s+)?" +
                                      QString::number(e.bytes.size()) + " " +
                                      QRegularExpression::escape(e.path) + "\n");
        EXPECT_TRUE(QString::fromUtf8(list.out).contains(line)) << e.path.toStdString();
        const ProcessResult cat = runProgram("gsf", {"cat", path, e.path});
        ASSERT_EQ(cat.exitCode, 0) << cat.err.toStdString();
        EXPECT_EQ(cat.out, QByteArray(reinterpret_cast<const char *>(e.bytes.data()),
                                      qsizetype(e.bytes.size())))
            << e.path.toStdString();
    }
}

// Trees built by our writer stay valid red-black trees in sibling order through creates,
// renames and destroys, with names of every length.
TEST(Interop, DirectoryTreesStayValid)
{
    ScratchDir dir;
    const QString path = dir.file("a.cfb");
    {
        std::shared_ptr<IStorage> root, sub;
        ASSERT_EQ(StgCreateDocfile(u16(path), kCreate, 0, root), S_OK);
        ASSERT_EQ(root->CreateStorage(u"Episode 1", kCreate, sub), S_OK);
        for (int i = 0; i < 150; ++i) {
            const QString name = QString("n%1").arg(i * 7919 % 1000) + QString(i % 13, 'x');
            ASSERT_EQ(writeWhole(i % 3 ? *root : *sub, u16(name), {std::uint8_t(i)}), S_OK);
        }
        for (int i = 0; i < 150; i += 4) {
            const QString name = QString("n%1").arg(i * 7919 % 1000) + QString(i % 13, 'x');
            ASSERT_EQ((i % 3 ? *root : *sub).DestroyElement(u16(name)), S_OK);
        }
        ASSERT_EQ(root->RenameElement(u"Episode 1", u"Episode 2"), S_OK);
    }
    const ProcessResult r = runPython(kTreeCheck, {path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), "ok");
}

// gsf writes version 3 files; ours read them, also one large enough for the DIFAT.
TEST(Interop, WeReadWhatGsfWrites)
{
    ScratchDir dir;
    struct Input
    {
        QString name;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Input> inputs = {
        {"tiny", pattern(10, 1)}, {"cutoff", pattern(4096, 2)}, {"frames", pattern(8u << 20, 3)}};
    QStringList args{"createole", dir.file("gsf.ole")};
    for (const Input &in : inputs) {
        QFile f(dir.file(in.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(in.bytes.data()), qsizetype(in.bytes.size()));
        args << dir.file(in.name);
    }
    const ProcessResult r = runProgram("gsf", args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile ole(dir.file("gsf.ole"));
    ASSERT_TRUE(ole.open(QIODevice::ReadOnly));
    const QByteArray header = ole.read(76);
    ASSERT_EQ(header.mid(26, 2), QByteArray::fromHex("0300"));
    ASSERT_NE(header.mid(72, 4), QByteArray::fromHex("00000000")); // DIFAT sectors in use

    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(u16(dir.file("gsf.ole")), nullptr, kReadOnly, nullptr, 0, root), S_OK);
    for (const Input &in : inputs)
        EXPECT_EQ(readWhole(*root, u16(in.name)), in.bytes) << in.name.toStdString();
    root.reset();

    // Written in place, the version 3 file stays version 3 and readable by both tools.
    ASSERT_EQ(StgOpenStorage(u16(dir.file("gsf.ole")), nullptr, kReadWrite, nullptr, 0, root),
              S_OK);
    const auto comments = pattern(6000, 4);
    ASSERT_EQ(writeWhole(*root, u"Frame comments", comments), S_OK);
    std::shared_ptr<IStream> tiny;
    ASSERT_EQ(root->OpenStream(u"tiny", kReadWrite, tiny), S_OK);
    ASSERT_EQ(tiny->SetSize(5000), S_OK);
    tiny.reset();
    ASSERT_EQ(root->DestroyElement(u"cutoff"), S_OK);
    root.reset();
    const QJsonObject dump = oleDump(dir.file("gsf.ole"));
    EXPECT_EQ(dump["sector"].toInt(), 512);
    const QJsonObject streams = dump["streams"].toObject();
    EXPECT_EQ(streams.keys(), QStringList({"Frame comments", "frames", "tiny"}));
    EXPECT_EQ(streams["Frame comments"].toArray().at(1).toString(), sha1(comments));
    EXPECT_EQ(streams["frames"].toArray().at(1).toString(), sha1(inputs[2].bytes));
    EXPECT_EQ(streams["tiny"].toArray().at(0).toInt(), 5000);
    const ProcessResult cat = runProgram("gsf", {"cat", dir.file("gsf.ole"), "tiny"});
    EXPECT_EQ(cat.out.size(), 5000);
    EXPECT_EQ(cat.out.left(10),
              QByteArray(reinterpret_cast<const char *>(inputs[0].bytes.data()), 10));
}

// A version 4 file past 2 GB: more than 109 FAT sectors (the DIFAT), the range-lock sector
// allocated and unused, and a stream that lies beyond 2 GB, all as olefile reads them.
TEST(Interop, LargeVersion4File)
{
    ScratchDir dir;
    const QString path = dir.file("big.qyf");
    const std::uint64_t bigSize = 2300ull << 20;
    const auto head = pattern(5000, 1), tail = pattern(5000, 2), after = pattern(10000, 3);
    {
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(u16(path), kCreate, 0, root), S_OK);
        std::shared_ptr<IStream> big;
        ASSERT_EQ(root->CreateStream(u"Scanning Ch0_0", kCreate, big), S_OK);
        ASSERT_EQ(big->SetSize(bigSize), S_OK);
        std::size_t done = 0;
        ASSERT_EQ(big->WriteAt(0, head.data(), head.size(), &done), S_OK);
        ASSERT_EQ(big->WriteAt(bigSize - tail.size(), tail.data(), tail.size(), &done), S_OK);
        ASSERT_EQ(writeWhole(*root, u"after", after), S_OK);
    }
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(u16(path), nullptr, kReadOnly, nullptr, 0, root), S_OK);
    std::shared_ptr<IStream> big;
    ASSERT_EQ(root->OpenStream(u"Scanning Ch0_0", kReadOnly, big), S_OK);
    std::vector<std::uint8_t> buf(tail.size());
    std::size_t got = 0;
    ASSERT_EQ(big->ReadAt(bigSize - tail.size(), buf.data(), buf.size(), &got), S_OK);
    EXPECT_EQ(buf, tail);
    EXPECT_EQ(readWhole(*root, u"after"), after);
    root.reset();
    big.reset();

    const char *script = R"(
import hashlib, sys, olefile
o = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
assert o.sectorsize == 4096
assert o.num_difat_sectors > 0, 'no DIFAT'
lock = 0x7FFFF000 // 4096 - 1
assert o.fat[lock] == olefile.ENDOFCHAIN, 'range lock sector %x' % o.fat[lock]
e = o.direntries[o._find('Scanning Ch0_0')]
chain, s = [], e.isectStart
while s != olefile.ENDOFCHAIN:
    chain.append(s); s = o.fat[s]
assert lock not in chain and len(chain) == e.size // 4096
with open(sys.argv[1], 'rb') as f:
    f.seek((chain[0] + 1) * 4096); print(hashlib.sha1(f.read(5000)).hexdigest())
    f.seek((chain[-1] + 1) * 4096 + 4096 - 5000); print(hashlib.sha1(f.read(5000)).hexdigest())
print(e.size)
print(hashlib.sha1(o.openstream('after').read()).hexdigest())
)";
    const ProcessResult r = runPython(script, {path});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(QString(lines[0]), sha1(head));
    EXPECT_EQ(QString(lines[1]), sha1(tail));
    EXPECT_EQ(lines[2].toULongLong(), bigSize);
    EXPECT_EQ(QString(lines[3]), sha1(after));
}

// A large file reopened with only its first FAT sector read: a new stream, appended frames,
// a shrink and a regrow take only sectors that are free, whichever FAT sector records
// them, as our reader and olefile both see.
TEST(Interop, GrowingALargeFileOverwritesNothing)
{
    ScratchDir dir;
    const QString path = dir.file("a.qyf");
    // In order of creation: the small streams first, so that the tables opening reads lie
    // in FAT sector 0; the big stream spans FAT sectors 0 to 2.
    std::vector<std::pair<QString, std::vector<std::uint8_t>>> model = {
        {"tiny", pattern(100, 1)},
        {"Frame comments", pattern(5000, 2)},
        {"Scanning Ch0_0", pattern(8u << 20, 3)},
        {"spacer", pattern(2u << 20, 4)},
        {"AI Channels", pattern(1u << 20, 5)},
    };
    auto bytesOf = [&](const QString &name) -> std::vector<std::uint8_t> & {
        return std::find_if(model.begin(), model.end(), [&](auto &m) { return m.first == name; })
            ->second;
    };
    auto reopen = [&](std::uint32_t mode) { return openFile(path, mode); };
    auto verify = [&]() {
        {
            auto root = reopen(kReadOnly);
            ASSERT_TRUE(root);
            for (const auto &[name, bytes] : model)
                EXPECT_EQ(readWhole(*root, u16(name)), bytes) << name.toStdString();
        }
        const QJsonObject streams = oleDump(path)["streams"].toObject();
        EXPECT_EQ(streams.size(), qsizetype(model.size()));
        for (const auto &[name, bytes] : model) {
            const QJsonArray got = streams[name].toArray();
            EXPECT_EQ(got.at(0).toInteger(), qint64(bytes.size())) << name.toStdString();
            EXPECT_EQ(got.at(1).toString(), sha1(bytes)) << name.toStdString();
        }
    };
    {
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(u16(path), kCreate, 0, root), S_OK);
        for (const auto &[name, bytes] : model)
            ASSERT_EQ(writeWhole(*root, u16(name), bytes), S_OK);
        // A hole in FAT sector 2, between the big stream and the last one.
        ASSERT_EQ(root->DestroyElement(u"spacer"), S_OK);
        model.erase(
            std::find_if(model.begin(), model.end(), [](auto &m) { return m.first == "spacer"; }));
    }
    const qint64 sizeBefore = QFileInfo(path).size();

    // The new stream and the appended frames exactly fill the hole: the search for free
    // sectors reads FAT sectors 1 and 2 as it reaches them, and the file does not grow.
    {
        auto root = reopen(kReadWrite);
        ASSERT_TRUE(root);
        model.emplace_back("Scanning Ch1_0", pattern(1u << 20, 6));
        ASSERT_EQ(writeWhole(*root, u"Scanning Ch1_0", model.back().second), S_OK);
        std::shared_ptr<IStream> big;
        ASSERT_EQ(root->OpenStream(u"Scanning Ch0_0", kReadWrite, big), S_OK);
        auto &bigBytes = bytesOf("Scanning Ch0_0");
        for (std::uint32_t frame = 0; frame < 4; ++frame) {
            const auto data = pattern(256u << 10, 10 + frame);
            std::size_t done = 0;
            ASSERT_EQ(big->WriteAt(bigBytes.size(), data.data(), data.size(), &done), S_OK);
            bigBytes.insert(bigBytes.end(), data.begin(), data.end());
        }
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    EXPECT_EQ(QFileInfo(path).size(), sizeBefore);
    verify();

    // Shrinking frees sectors the regrow of another stream takes again.
    {
        auto root = reopen(kReadWrite);
        ASSERT_TRUE(root);
        std::shared_ptr<IStream> big, ai;
        ASSERT_EQ(root->OpenStream(u"Scanning Ch0_0", kReadWrite, big), S_OK);
        ASSERT_EQ(big->SetSize(3u << 20), S_OK);
        bytesOf("Scanning Ch0_0").resize(3u << 20);
        ASSERT_EQ(root->OpenStream(u"AI Channels", kReadWrite, ai), S_OK);
        auto &aiBytes = bytesOf("AI Channels");
        const auto more = pattern(5u << 20, 20);
        std::size_t done = 0;
        ASSERT_EQ(ai->WriteAt(aiBytes.size(), more.data(), more.size(), &done), S_OK);
        aiBytes.insert(aiBytes.end(), more.begin(), more.end());
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    verify();
}

namespace {

// The table counts of a file as olefile reads them: FAT sectors and DIFAT sectors.
std::pair<int, int> oleTableCounts(const QString &path)
{
    const char *script = R"(
import sys, olefile
o = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
print(o.num_fat_sectors, o.num_difat_sectors)
)";
    const ProcessResult r = runPython(script, {path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> counts = r.out.trimmed().split(' ');
    return counts.size() == 2 ? std::pair(counts[0].toInt(), counts[1].toInt()) : std::pair(-1, -1);
}

void expectOlefileReads(const QString &path,
                        const std::map<std::u16string, std::vector<std::uint8_t>> &model)
{
    const QJsonObject streams = oleDump(path)["streams"].toObject();
    EXPECT_EQ(streams.size(), qsizetype(model.size()));
    for (const auto &[name, bytes] : model) {
        const QString key = QString::fromStdU16String(name);
        const QJsonArray got = streams[key].toArray();
        EXPECT_EQ(got.at(0).toInteger(), qint64(bytes.size())) << key.toStdString();
        EXPECT_EQ(got.at(1).toString(), sha1(bytes)) << key.toStdString();
    }
}

} // namespace

// A writer that grows a file through several FAT sectors (a version 4 FAT sector maps 4 MiB)
// and, in version 3 (64 KiB per FAT sector), past the header's 109 FAT sectors (6.8 MiB)
// through two DIFAT sectors of 127 more each: streams of 100 to 20,000 bytes added, frame
// streams appended to, small streams destroyed, a commit after some of the changes, reopened
// now and then. Every change's tables move to new sectors while the FAT grows under them;
// after each reopen and at the end every stream holds what the model says, in our reader
// and in olefile.
TEST(Interop, GrowingThroughFatAndDifatSectorsKeepsEveryStream)
{
    const struct
    {
        std::uint32_t sectorSize;
        std::uint64_t target;
        int fatSectors;
        int difatSectors;
    } cases[] = {{4096, 9u << 20, 3, 0}, {512, 31u << 19, 240, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sectorSize);
        ScratchDir dir;
        const QString path = dir.file("grown.qyf");
        std::map<std::u16string, std::vector<std::uint8_t>> model;
        std::vector<std::u16string> small;
        std::mt19937 rng(c.sectorSize);
        auto pick = [&](std::uint32_t lo, std::uint32_t hi) { return lo + rng() % (hi - lo + 1); };
        auto reopen = [&](std::uint32_t mode) { return openFile(path, mode); };
        auto verify = [&]() {
            auto root = reopen(kReadOnly);
            ASSERT_TRUE(root);
            for (const auto &[name, bytes] : model)
                ASSERT_EQ(readWhole(*root, name), bytes)
                    << QString::fromStdU16String(name).toStdString();
        };
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(orlix::storage::createStorageWithSectorSize(u16(path), kCreate, c.sectorSize, root),
                  S_OK);
        std::uint64_t total = 0;
        int commits = 0, reopens = 0;
        for (std::uint32_t op = 0; total < c.target; ++op) {
            const std::uint32_t what = pick(0, 9);
            if (what < 6) {
                const std::u16string name = u16(QString("s%1").arg(op));
                const auto bytes = pattern(pick(100, 20000), op);
                ASSERT_EQ(writeWhole(*root, name, bytes), S_OK);
                ASSERT_EQ(readWhole(*root, name), bytes);
                total += bytes.size();
                model[name] = bytes;
                small.push_back(name);
            } else if (what < 9) {
                const std::u16string name = u16(QString("Scanning Ch%1_0").arg(what - 6));
                auto &bytes = model[name];
                std::shared_ptr<IStream> s;
                ASSERT_EQ(bytes.empty() ? root->CreateStream(name, kCreate, s)
                                        : root->OpenStream(name, kReadWrite, s),
                          S_OK);
                const auto frame = pattern(pick(1000, 60000), op);
                std::size_t done = 0;
                ASSERT_EQ(s->WriteAt(bytes.size(), frame.data(), frame.size(), &done), S_OK);
                bytes.insert(bytes.end(), frame.begin(), frame.end());
                total += frame.size();
            } else if (!small.empty()) {
                const std::size_t k = pick(0, std::uint32_t(small.size() - 1));
                ASSERT_EQ(root->DestroyElement(small[k]), S_OK);
                total -= model[small[k]].size();
                model.erase(small[k]);
                small.erase(small.begin() + std::ptrdiff_t(k));
            }
            if (pick(0, 3) == 0) {
                ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
                ++commits;
            }
            if (op % 100 == 99) {
                root.reset();
                verify();
                root = reopen(kReadWrite);
                ASSERT_TRUE(root);
                ++reopens;
            }
        }
        root.reset();
        verify();
        expectOlefileReads(path, model);
        const auto [fat, difat] = oleTableCounts(path);
        EXPECT_GE(fat, c.fatSectors);
        EXPECT_GE(difat, c.difatSectors);
        std::printf("version %d: %lld bytes, %zu streams, %d commits, %d reopens, %d FAT and %d "
                    "DIFAT sectors\n",
                    c.sectorSize == 512 ? 3 : 4, QFileInfo(path).size(), model.size(), commits,
                    reopens, fat, difat);
    }
}

// A property commit on a reopened file whose last FAT sector is nearly full: for one of the
// stream sizes the commit's own sectors take the last free ones and the FAT grows while the
// change's tables move. The properties and the frames read back, also in olefile.
TEST(Interop, PropertyCommitThatGrowsTheFat)
{
    ScratchDir dir;
    const std::u16string frames = u"Scanning Ch0_0";
    QStringList files;
    QByteArray digests;
    for (std::uint32_t sectors = 1012; sectors <= 1024; ++sectors) {
        SCOPED_TRACE(sectors);
        const QString path = dir.file(QString("p%1.qyf").arg(sectors));
        const auto data = pattern(std::size_t(sectors) * 4096 - 100, sectors);
        {
            std::shared_ptr<IStorage> root;
            ASSERT_EQ(StgCreateDocfile(u16(path), kCreate, 0, root), S_OK);
            orlix::PropertySetStorage sets(root);
            std::unique_ptr<orlix::PropertyStorage> set;
            ASSERT_EQ(sets.Create(orlix::FMTID_UserDefinedProperties, kCreate, set), S_OK);
            ASSERT_EQ(writeWhole(*root, frames, data), S_OK);
        }
        const std::u16string comment(3000, u'c');
        {
            auto root = openFile(path, kReadWrite);
            ASSERT_TRUE(root);
            orlix::PropertySetStorage sets(root);
            std::unique_ptr<orlix::PropertyStorage> set;
            ASSERT_EQ(sets.Open(orlix::FMTID_UserDefinedProperties, kReadWrite, set), S_OK);
            const orlix::PropSpec specs[] = {orlix::PropSpec::byName(u"Comments"),
                                             orlix::PropSpec::byName(u"Frame Count")};
            const orlix::PropVariant values[] = {orlix::PropVariant::lpwstr(comment),
                                                 orlix::PropVariant::i4(std::int32_t(sectors))};
            ASSERT_EQ(set->WriteMultiple(specs, values, orlix::PID_FIRST_USABLE), S_OK);
            ASSERT_EQ(set->Commit(0), S_OK);
            ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        }
        auto root = openFile(path, kReadOnly);
        ASSERT_TRUE(root);
        EXPECT_EQ(readWhole(*root, frames), data);
        orlix::PropertySetStorage sets(root);
        std::unique_ptr<orlix::PropertyStorage> set;
        ASSERT_EQ(sets.Open(orlix::FMTID_UserDefinedProperties, kReadOnly, set), S_OK);
        const orlix::PropSpec spec = orlix::PropSpec::byName(u"Comments");
        orlix::PropVariant value;
        ASSERT_EQ(set->ReadMultiple({&spec, 1}, {&value, 1}), S_OK);
        EXPECT_EQ(value.strVal, comment);
        files << path;
        digests += sha1(data).toLatin1() + '\n';
    }
    const char *script = R"(
import hashlib, sys, olefile
for path in sys.argv[1:]:
    o = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    print(hashlib.sha1(o.openstream('Scanning Ch0_0').read()).hexdigest())
)";
    const ProcessResult r = runPython(script, files);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, digests);
}
