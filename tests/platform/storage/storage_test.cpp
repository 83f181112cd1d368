/*
 * Tests the compound-file storage layer end to end on real files in a scratch folder. Files are
 * created at a chosen sector size, filled with streams and sub-storages, closed by dropping every
 * handle, and reopened for reading back. The checks cover sizes around the mini-stream cutoff and
 * sector boundaries, resizing, seeking, naming rules and case-insensitive lookup, flag and
 * share-mode errors, handles reverted by a destroy, class ids and enumeration, failure when the
 * file may not grow, and a seeded random run against a map model. Handles hold the file open and
 * locked, so each test releases them before reopening the file.
 */
#include "storagetestutil.h"
#include "testsupport.h"

#include "platform/storage/storage_p.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <map>
#include <random>
#include <sys/resource.h>

using namespace orlix::test;

namespace {

// The tests store this class id with SetClass and compare it against what GetClassFile and Stat
// report.
constexpr CLSID kDataFileClass{
    0x5BC02769, 0x74F0, 0x47DF, {0x92, 0x9E, 0x2E, 0x5D, 0x36, 0x30, 0xD9, 0xB5}};

// Creates a new compound file with the given sector size, 4096 by default. A failure is recorded
// as a non-fatal test failure.
std::shared_ptr<IStorage> create(const QString &path, std::uint32_t sectorSize = 4096)
{
    std::shared_ptr<IStorage> root;
    const HRESULT hr =
        orlix::storage::createStorageWithSectorSize(u16(path), kCreate, sectorSize, root);
    EXPECT_EQ(hr, S_OK);
    return root;
}

// Opens an existing file, read-only unless another mode is given; a failure is recorded as
// non-fatal.
std::shared_ptr<IStorage> open(const QString &path, std::uint32_t mode = kReadOnly)
{
    std::shared_ptr<IStorage> root;
    EXPECT_EQ(StgOpenStorage(u16(path), nullptr, mode, nullptr, 0, root), S_OK);
    return root;
}

// Returns the names of storage's direct children in the order EnumElements reports them, which the
// enumeration test shows puts shorter names first.
std::vector<std::u16string> names(IStorage &storage)
{
    std::vector<STATSTG> elements;
    EXPECT_EQ(storage.EnumElements(elements), S_OK);
    std::vector<std::u16string> out;
    for (const auto &e : elements)
        out.push_back(e.pwcsName);
    return out;
}

} // namespace

// Streams on both sides of the mini-stream cutoff and of sector boundaries, in both
// versions, read back after the file is closed.
TEST(Storage, StreamsRoundTripInBothVersions)
{
    // 63 to 65 straddle 64, 511 and 512 reach the small sector size, and 4095 to 4097 straddle the
    // large sector size and the cutoff; 0 and 100000 cover an empty stream and one spanning many
    // sectors.
    const std::vector<std::size_t> sizes{0, 1, 63, 64, 65, 511, 512, 4095, 4096, 4097, 100000};
    for (std::uint32_t sectorSize : {512u, 4096u}) {
        SCOPED_TRACE(sectorSize);
        ScratchDir dir;
        const QString path = dir.file("a.cfb");
        {
            auto root = create(path, sectorSize);
            std::shared_ptr<IStorage> sub;
            ASSERT_EQ(root->CreateStorage(u"Episode 1", kCreate, sub), S_OK);
            for (std::size_t n : sizes) {
                const auto name = u16(QString("s%1").arg(n));
                // Each stream gets its own pattern seed (n in the root, n + 1 in the sub-storage),
                // so a read that returned another stream's bytes would fail.
                ASSERT_EQ(writeWhole(*root, name, pattern(n, std::uint32_t(n))), S_OK);
                ASSERT_EQ(writeWhole(*sub, name, pattern(n, std::uint32_t(n + 1))), S_OK);
            }
        }
        // Leaving the scope dropped every handle, after which the file length must be a whole
        // number of sectors.
        EXPECT_EQ(QFileInfo(path).size() % sectorSize, 0);
        auto root = open(path);
        std::shared_ptr<IStorage> sub;
        ASSERT_EQ(root->OpenStorage(u"Episode 1", kReadOnly, sub), S_OK);
        for (std::size_t n : sizes) {
            const auto name = u16(QString("s%1").arg(n));
            EXPECT_EQ(readWhole(*root, name), pattern(n, std::uint32_t(n))) << n;
            EXPECT_EQ(readWhole(*sub, name), pattern(n, std::uint32_t(n + 1))) << n;
        }
        // One stream per size, plus the sub-storage.
        EXPECT_EQ(names(*root).size(), sizes.size() + 1);
    }
}

// Resizing keeps the bytes that stay, moving the stream between the mini stream and
// regular sectors; repeated moves reuse freed space instead of growing the file.
TEST(Storage, SetSizeKeepsContentAcrossTheCutoff)
{
    struct Case
    {
        std::size_t from, to;
    };
    // The cases cross 4096 in both directions, land on it exactly, shrink to zero and grow from
    // it, and shrink within regular sectors. The last case leaves 4097 bytes for the reopen check.
    const Case cases[] = {{100, 5000}, {5000, 100},  {4095, 4096}, {4096, 4095}, {10000, 0},
                          {0, 10000},  {9000, 8000}, {3000, 200},  {70000, 4097}};
    ScratchDir dir;
    const QString path = dir.file("a.cfb");
    auto root = create(path);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        const auto data = pattern(c.from, std::uint32_t(c.from));
        ASSERT_EQ(writeWhole(*root, u"s", data), S_OK);
        std::shared_ptr<IStream> s;
        ASSERT_EQ(root->OpenStream(u"s", kReadWrite, s), S_OK);
        ASSERT_EQ(s->SetSize(c.to), S_OK);
        auto got = readWhole(*s);
        ASSERT_EQ(got.size(), c.to);
        // Only the first min(from, to) bytes are defined after a resize: 5000 to 100 keeps 100
        // bytes, and 100 to 5000 also keeps 100, leaving the grown part unchecked.
        const std::size_t kept = std::min(c.from, c.to);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + kept, got.begin()));
        // Writing after the resize lands in the right place.
        const auto tail = pattern(300, 7);
        std::size_t done = 0;
        // A write at the new size must land right after it, whether the stream now sits in mini
        // sectors or in regular ones.
        ASSERT_EQ(s->WriteAt(c.to, tail.data(), tail.size(), &done), S_OK);
        got = readWhole(*s);
        ASSERT_EQ(got.size(), c.to + tail.size());
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), got.begin() + c.to));
    }
    root.reset();
    auto again = open(path);
    // The last case left 4097 bytes, and 300 more were appended to them.
    EXPECT_EQ(readWhole(*again, u"s").size(), 4097 + 300);
    again.reset();

    // Back and forth many times: the file must not grow with every move.
    root = open(path, kReadWrite);
    std::shared_ptr<IStream> s;
    ASSERT_EQ(root->OpenStream(u"s", kReadWrite, s), S_OK);
    qint64 sizeAfterFirst = 0;
    // Round 0 allocates space for both sizes. Later rounds must reuse freed space, so the size
    // recorded after round 0 has to hold.
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(s->SetSize(20000), S_OK);
        ASSERT_EQ(s->SetSize(1000), S_OK);
        if (i == 0)
            sizeAfterFirst = QFileInfo(path).size();
    }
    EXPECT_EQ(QFileInfo(path).size(), sizeAfterFirst);
}

TEST(Storage, ReadsAtAnyOffsetAndSeeks)
{
    ScratchDir dir;
    auto root = create(dir.file("a.cfb"));
    const auto data = pattern(300000, 3);
    ASSERT_EQ(writeWhole(*root, u"frames", data), S_OK);
    std::shared_ptr<IStream> s;
    ASSERT_EQ(root->OpenStream(u"frames", kReadOnly, s), S_OK);
    // The offsets cover the start, both sides of 4096, the middle and the last byte. Near the end
    // the read returns fewer than 10000 bytes, for example 1 byte at 299999.
    for (std::uint64_t offset : {0ull, 1ull, 4095ull, 4096ull, 123457ull, 299999ull}) {
        std::vector<std::uint8_t> buf(10000);
        std::size_t got = 0;
        ASSERT_EQ(s->ReadAt(offset, buf.data(), buf.size(), &got), S_OK);
        ASSERT_EQ(got, std::min<std::size_t>(10000, data.size() - offset));
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + got, data.begin() + offset));
    }
    std::uint64_t pos = 0;
    // Seeking back 10 from the end leaves 10 bytes, so the 20-byte read gets only those 10.
    EXPECT_EQ(s->Seek(-10, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos, data.size() - 10);
    std::uint8_t buf[20];
    std::uint32_t got = 0;
    EXPECT_EQ(s->Read(buf, sizeof buf, &got), S_OK);
    EXPECT_EQ(got, 10u);
    // Seeking 5 past the end is allowed, and a read there returns S_OK with 0 bytes instead of an
    // error.
    EXPECT_EQ(s->Seek(5, STREAM_SEEK_CUR, &pos), S_OK);
    EXPECT_EQ(pos, data.size() + 5);
    EXPECT_EQ(s->Read(buf, sizeof buf, &got), S_OK);
    EXPECT_EQ(got, 0u);
    // Refused with STG_E_INVALIDFUNCTION: a negative absolute position, a relative move that would
    // end below zero (size + 5 - size - 6 = -1), and an unknown origin.
    EXPECT_EQ(s->Seek(-1, STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->Seek(-int64_t(data.size()) - 6, STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->Seek(0, 7, &pos), STG_E_INVALIDFUNCTION);
}

TEST(Storage, ElementNames)
{
    ScratchDir dir;
    auto root = create(dir.file("a.cfb"));
    std::shared_ptr<IStream> s;
    // 32 units is one too many; 31, written below, is the longest name accepted.
    const std::u16string tooLong(32, u'x');
    // Empty names, over-long names, and names containing a slash, backslash, colon or exclamation
    // mark are refused for both streams and storages.
    for (const std::u16string &bad :
         {std::u16string(), tooLong, std::u16string(u"a/b"), std::u16string(u"a\\b"),
          std::u16string(u"a:b"), std::u16string(u"a!b")}) {
        EXPECT_EQ(root->CreateStream(bad, kCreate, s), STG_E_INVALIDNAME);
        std::shared_ptr<IStorage> sub;
        EXPECT_EQ(root->CreateStorage(bad, kCreate, sub), STG_E_INVALIDNAME);
    }
    ASSERT_EQ(writeWhole(*root, std::u16string(31, u'y'), {1}), S_OK);
    ASSERT_EQ(writeWhole(*root, u"Scanning Ch0_0", {2}), S_OK);
    ASSERT_EQ(writeWhole(*root, u"\u00e9t\u00e9 \u0444", {3}), S_OK);
    // Rename applies the same name rules as create.
    EXPECT_EQ(root->RenameElement(u"Scanning Ch0_0", u"a:b"), STG_E_INVALIDNAME);

    // Lookups ignore case, compound-file style (upper-cased code units, not only ASCII).
    struct Lookup
    {
        std::u16string name;
        std::vector<std::uint8_t> expected;
    };
    const Lookup lookups[] = {{u"SCANNING CH0_0", {2}},
                              {u"scanning ch0_0", {2}},
                              {u"\u00c9T\u00c9 \u0424", {3}},
                              {std::u16string(31, u'Y'), {1}},
                              {u"Scanning Ch0_", {}}};
    // The last lookup, a prefix of an existing name, must find no bytes.
    for (const Lookup &l : lookups)
        EXPECT_EQ(readWhole(*root, l.name), l.expected);
    // Without STGM_CREATE, a case variant of an existing name counts as the same element and is
    // refused.
    EXPECT_EQ(root->CreateStream(u"SCANNING CH0_0", kCreate & ~STGM_CREATE, s),
              STG_E_FILEALREADYEXISTS);
}

TEST(Storage, FileLevelErrors)
{
    ScratchDir dir;
    const QString cfb = dir.file("a.cfb");
    // The handle is dropped at once, leaving a valid, closed compound file on disk.
    create(cfb);
    const QString text = dir.file("text.txt");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2000, 'x'));
    f.close();

    struct Case
    {
        const char *what;
        QString path;
        std::uint32_t mode;
        bool creating;
        HRESULT expected;
    };
    // A file that is not a compound file reports STG_E_FILEALREADYEXISTS. The create flag on an
    // open, create with read-only access, both access bits, share bits of 0x50 and transacted
    // writing are all invalid flags, while transacted reading is accepted. A name containing a NUL
    // counts as an invalid name.
    const Case cases[] = {
        {"missing file", dir.file("missing.cfb"), kReadOnly, false, STG_E_FILENOTFOUND},
        {"missing folder", dir.file("no/such.cfb"), kReadOnly, false, STG_E_PATHNOTFOUND},
        {"not a compound file", text, kReadOnly, false, STG_E_FILEALREADYEXISTS},
        {"a folder", dir.path(), kReadOnly, false, STG_E_ACCESSDENIED},
        {"create over existing", cfb, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, true,
         STG_E_FILEALREADYEXISTS},
        {"open with create flag", cfb, kCreate, false, STG_E_INVALIDFLAG},
        {"create read-only", dir.file("b.cfb"), STGM_CREATE | kReadOnly, true, STG_E_INVALIDFLAG},
        {"both access bits", cfb, 3 | STGM_SHARE_EXCLUSIVE, false, STG_E_INVALIDFLAG},
        {"bad share bits", cfb, STGM_READ | 0x50, false, STG_E_INVALIDFLAG},
        {"transacted writing", cfb, kReadWrite | STGM_TRANSACTED, false, STG_E_INVALIDFLAG},
        {"transacted reading", cfb, kReadOnly | STGM_TRANSACTED, false, S_OK},
        {"empty name", QString(), kReadOnly, false, STG_E_INVALIDNAME},
        {"name with a NUL", cfb + QChar(0) + "x", kReadOnly, false, STG_E_INVALIDNAME},
    };
    for (const Case &c : cases) {
        std::shared_ptr<IStorage> root;
        const HRESULT hr = c.creating ? StgCreateStorageEx(u16(c.path), c.mode, STGFMT_DOCFILE, 0,
                                                           nullptr, nullptr, IID_IStorage, root)
                                      : StgOpenStorageEx(u16(c.path), c.mode, STGFMT_DOCFILE, 0,
                                                         nullptr, nullptr, IID_IStorage, root);
        EXPECT_EQ(hr, c.expected) << c.what;
        // A root handle comes back exactly when the expected result is a success.
        EXPECT_EQ(root != nullptr, SUCCEEDED(c.expected)) << c.what;
    }
    // A file that is not a compound file is left as it was.
    EXPECT_EQ(QFileInfo(text).size(), 2000);
}

TEST(Storage, ElementErrors)
{
    ScratchDir dir;
    const QString path = dir.file("a.cfb");
    {
        auto root = create(path);
        ASSERT_EQ(writeWhole(*root, u"s", {1, 2, 3}), S_OK);
        ASSERT_EQ(writeWhole(*root, u"t", {4}), S_OK);
        std::shared_ptr<IStorage> sub;
        ASSERT_EQ(root->CreateStorage(u"Episode 1", kCreate, sub), S_OK);
    }
    auto rw = open(path, kReadWrite);
    std::shared_ptr<IStream> s, again;
    std::shared_ptr<IStorage> sub;
    EXPECT_EQ(rw->OpenStream(u"missing", kReadOnly, s), STG_E_FILENOTFOUND);
    // Lookup depends on the element's kind: a storage is not found as a stream, and a stream is
    // not found as a storage.
    EXPECT_EQ(rw->OpenStream(u"Episode 1", kReadOnly, s), STG_E_FILENOTFOUND);
    EXPECT_EQ(rw->OpenStorage(u"s", kReadOnly, sub), STG_E_FILENOTFOUND);
    // A stream open needs an exclusive share mode, so deny-none is refused here although a root
    // file accepts it.
    EXPECT_EQ(rw->OpenStream(u"s", STGM_READ | STGM_SHARE_DENY_NONE, s), STG_E_INVALIDFLAG);
    EXPECT_EQ(rw->OpenStream(u"s", kCreate, s), STG_E_INVALIDFLAG);
    EXPECT_EQ(rw->CreateStream(u"s", kReadOnly | STGM_CREATE, s), STG_E_INVALIDFLAG);
    EXPECT_EQ(rw->CreateStream(u"s", kReadWrite, s), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(rw->DestroyElement(u"missing"), STG_E_FILENOTFOUND);
    EXPECT_EQ(rw->RenameElement(u"missing", u"x"), STG_E_FILENOTFOUND);
    // Renaming to a case variant of another existing element, t, counts as a collision.
    EXPECT_EQ(rw->RenameElement(u"s", u"T"), STG_E_FILEALREADYEXISTS);

    // A stream open once cannot be opened, nor replaced, a second time.
    ASSERT_EQ(rw->OpenStream(u"s", kReadOnly, s), S_OK);
    // While s is open, opening the same stream under any case spelling, or replacing it, is
    // denied.
    EXPECT_EQ(rw->OpenStream(u"S", kReadOnly, again), STG_E_ACCESSDENIED);
    EXPECT_EQ(rw->CreateStream(u"s", kCreate, again), STG_E_ACCESSDENIED);
    std::uint32_t n = 0;
    // s was opened read-only, so writing and resizing through it are denied.
    EXPECT_EQ(s->Write("x", 1, &n), STG_E_ACCESSDENIED);
    EXPECT_EQ(s->SetSize(0), STG_E_ACCESSDENIED);
    s.reset();
    // Releasing s frees the stream for another open.
    EXPECT_EQ(rw->OpenStream(u"s", kReadOnly, again), S_OK);
    again.reset();
    rw.reset();

    auto ro = open(path);
    // A read-only root refuses every change and every read-write open of a child.
    EXPECT_EQ(ro->CreateStream(u"new", kCreate, s), STG_E_ACCESSDENIED);
    EXPECT_EQ(ro->OpenStream(u"s", kReadWrite, s), STG_E_ACCESSDENIED);
    EXPECT_EQ(ro->DestroyElement(u"s"), STG_E_ACCESSDENIED);
    EXPECT_EQ(ro->SetClass(kDataFileClass), STG_E_ACCESSDENIED);
    EXPECT_EQ(ro->OpenStorage(u"Episode 1", kReadWrite, sub), STG_E_ACCESSDENIED);
}

// flock share modes: exclusive opens (read-only ones too) exclude every other open;
// deny-none readers share; creating over a held file fails before truncating it.
TEST(Storage, ShareModes)
{
    constexpr std::uint32_t kDenyNone = STGM_READ | STGM_SHARE_DENY_NONE;
    struct Case
    {
        std::uint32_t first, second;
        HRESULT expected;
    };
    // Only two deny-none opens can share the file; any exclusive open, read-only ones included,
    // conflicts with the other open in either order.
    const Case cases[] = {
        {kReadWrite, kReadWrite, STG_E_SHAREVIOLATION},
        {kReadOnly, kReadOnly, STG_E_SHAREVIOLATION},
        {kReadWrite, kDenyNone, STG_E_SHAREVIOLATION},
        {kDenyNone, kReadOnly, STG_E_SHAREVIOLATION},
        {kDenyNone, kReadWrite, STG_E_SHAREVIOLATION},
        {kDenyNone, kDenyNone, S_OK},
    };
    ScratchDir dir;
    const QString path = dir.file("a.cfb");
    {
        auto root = create(path);
        ASSERT_EQ(writeWhole(*root, u"s", pattern(5000, 1)), S_OK);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.first << " then " << c.second);
        std::shared_ptr<IStorage> a, b;
        ASSERT_EQ(StgOpenStorage(u16(path), nullptr, c.first, nullptr, 0, a), S_OK);
        EXPECT_EQ(StgOpenStorage(u16(path), nullptr, c.second, nullptr, 0, b), c.expected);
        // While the first handle is open, creating over the file is refused whatever mode that
        // handle used.
        EXPECT_EQ(StgCreateDocfile(u16(path), kCreate, 0, b), STG_E_SHAREVIOLATION);
    }
    // The lock goes with the last handle, a stream's included.
    std::shared_ptr<IStorage> a, b;
    std::shared_ptr<IStream> s;
    ASSERT_EQ(StgOpenStorage(u16(path), nullptr, kReadOnly, nullptr, 0, a), S_OK);
    ASSERT_EQ(a->OpenStream(u"s", kReadOnly, s), S_OK);
    a.reset();
    // Dropping the root does not release the lock while the stream s lives, and s can still read
    // its data.
    EXPECT_EQ(StgOpenStorage(u16(path), nullptr, kReadOnly, nullptr, 0, b), STG_E_SHAREVIOLATION);
    EXPECT_EQ(readWhole(*s), pattern(5000, 1));
    s.reset();
    // Once the stream is gone too, the file opens again.
    EXPECT_EQ(StgOpenStorage(u16(path), nullptr, kReadOnly, nullptr, 0, b), S_OK);
}

TEST(Storage, DestroyRevertsOpenHandlesAndFreesSpace)
{
    ScratchDir dir;
    const QString path = dir.file("a.cfb");
    auto root = create(path);
    std::shared_ptr<IStorage> sub;
    ASSERT_EQ(root->CreateStorage(u"Episode 1", kCreate, sub), S_OK);
    ASSERT_EQ(writeWhole(*sub, u"Scanning Ch0_0", pattern(200000, 1)), S_OK);
    ASSERT_EQ(writeWhole(*sub, u"small", pattern(100, 1)), S_OK);
    std::shared_ptr<IStream> s;
    // s stays open on a stream inside the storage that is about to be destroyed.
    ASSERT_EQ(sub->OpenStream(u"Scanning Ch0_0", kReadWrite, s), S_OK);
    const qint64 sizeBefore = QFileInfo(path).size();

    ASSERT_EQ(root->DestroyElement(u"Episode 1"), S_OK);
    STATSTG st;
    // Both the open stream and the open sub-storage fail with STG_E_REVERTED after the destroy.
    EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), STG_E_REVERTED);
    std::vector<STATSTG> elements;
    EXPECT_EQ(sub->EnumElements(elements), STG_E_REVERTED);
    std::shared_ptr<IStream> other;
    EXPECT_EQ(sub->CreateStream(u"x", kCreate, other), STG_E_REVERTED);
    EXPECT_TRUE(names(*root).empty());

    // Once the destruction is committed, the freed sectors and entries serve the next
    // streams.
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    // This stream is the same size as the destroyed one, so if the freed space is reused the file
    // hardly grows.
    ASSERT_EQ(writeWhole(*root, u"again", pattern(200000, 2)), S_OK);
    // Changed tables go to new sectors before the old ones are let go: a sector or two more.
    EXPECT_LE(QFileInfo(path).size(), sizeBefore + 2 * 4096);
    EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), STG_E_REVERTED);
    // Reverted handles still hold the file open, as every handle does.
    s.reset();
    sub.reset();
    root.reset();
    // Reopening after every handle is gone confirms that the new stream reached the file.
    EXPECT_EQ(readWhole(*open(path), u"again"), pattern(200000, 2));
}

TEST(Storage, StatClassAndEnumeration)
{
    ScratchDir dir;
    const QString path = dir.file("a.qyf");
    {
        auto root = create(path);
        ASSERT_EQ(root->SetClass(kDataFileClass), S_OK);
        std::shared_ptr<IStorage> sub;
        ASSERT_EQ(root->CreateStorage(u"Episode 1", kCreate, sub), S_OK);
        ASSERT_EQ(writeWhole(*root, u"Frame comments", pattern(10, 1)), S_OK);
        // The bits selected by mask 0xF are set to 5, which Stat reports below.
        ASSERT_EQ(root->SetStateBits(5, 0xF), S_OK);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    CLSID clsid;
    ASSERT_EQ(GetClassFile(u16(path), &clsid), S_OK);
    EXPECT_TRUE(clsid == kDataFileClass);

    auto root = open(path);
    STATSTG st;
    ASSERT_EQ(root->Stat(&st, STATFLAG_DEFAULT), S_OK);
    // The root's Stat gives the path it was opened with as its name, and the mode it was opened
    // with.
    EXPECT_EQ(st.pwcsName, u16(path));
    EXPECT_EQ(st.type, STGTY_STORAGE);
    EXPECT_TRUE(st.clsid == kDataFileClass);
    EXPECT_EQ(st.grfMode, kReadOnly);
    EXPECT_EQ(st.grfStateBits, 5u);
    // Only a nonzero value is required, which shows that a time was recorded.
    EXPECT_NE(orlix::storage::fileTimeTicks(st.mtime), 0u);

    std::vector<STATSTG> elements;
    ASSERT_EQ(root->EnumElements(elements), S_OK);
    ASSERT_EQ(elements.size(), 2u);
    // Sibling order: shorter names first.
    EXPECT_EQ(elements[0].pwcsName, u"Episode 1");
    EXPECT_EQ(elements[0].type, STGTY_STORAGE);
    EXPECT_NE(orlix::storage::fileTimeTicks(elements[0].ctime), 0u);
    EXPECT_EQ(elements[1].pwcsName, u"Frame comments");
    EXPECT_EQ(elements[1].type, STGTY_STREAM);
    EXPECT_EQ(elements[1].cbSize, 10u);

    std::shared_ptr<IStream> s;
    ASSERT_EQ(root->OpenStream(u"Frame comments", kReadOnly, s), S_OK);
    ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    // STATFLAG_NONAME leaves the name empty.
    EXPECT_TRUE(st.pwcsName.empty());
    EXPECT_EQ(st.cbSize, 10u);
    EXPECT_EQ(st.type, STGTY_STREAM);
}

TEST(Storage, RecognisesCompoundFiles)
{
    ScratchDir dir;
    const QString cfb = dir.file("a.cfb");
    create(cfb);
    auto writeFile = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.file(name);
    };
    struct Case
    {
        QString path;
        HRESULT isStorage;
        bool hasClass;
    };
    // A file holding only the signature counts as a compound file but yields no class. Text and
    // empty files give S_FALSE, and a missing file gives STG_E_FILENOTFOUND.
    const Case cases[] = {
        {cfb, S_OK, true},
        {writeFile("text", QByteArray(600, 't')), S_FALSE, false},
        {writeFile("empty", QByteArray()), S_FALSE, false},
        {writeFile("signature only", QByteArray::fromHex("D0CF11E0A1B11AE1")), S_OK, false},
        {dir.file("missing"), STG_E_FILENOTFOUND, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StgIsStorageFile(u16(c.path)), c.isStorage) << c.path.toStdString();
        CLSID clsid;
        EXPECT_EQ(SUCCEEDED(GetClassFile(u16(c.path), &clsid)), c.hasClass) << c.path.toStdString();
    }
}

// A write that the disk cannot take fails with STG_E_MEDIUMFULL and leaves every byte
// committed before it readable, in this handle and after reopening.
TEST(Storage, FailedWriteKeepsCommittedContent)
{
    ScratchDir dir;
    const QString path = dir.file("a.cfb");
    auto root = create(path);
    const auto kept = pattern(50000, 1);
    const auto small = pattern(1000, 2);
    ASSERT_EQ(writeWhole(*root, u"kept", kept), S_OK);
    ASSERT_EQ(writeWhole(*root, u"small", small), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    // The file size right after Commit; the limit below forbids growing past it.
    const qint64 committedSize = QFileInfo(path).size();

    // Files may not grow past their present size: writes beyond it fail with EFBIG.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of killing the test
    // process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    limit.rlim_cur = rlim_t(committedSize);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

    std::shared_ptr<IStream> s;
    ASSERT_EQ(root->OpenStream(u"kept", kReadWrite, s), S_OK);
    const auto more = pattern(300000, 3);
    std::size_t done = 0;
    // Three ways of needing more room: appending to the large stream, creating a new one, and
    // growing the 1000-byte stream to 9000, past 4096 and into regular sectors.
    const HRESULT appendResult = s->WriteAt(kept.size(), more.data(), more.size(), &done);
    const HRESULT createResult = writeWhole(*root, u"new", pattern(100000, 4));
    std::shared_ptr<IStream> t;
    ASSERT_EQ(root->OpenStream(u"small", kReadWrite, t), S_OK);
    const HRESULT growResult = t->SetSize(9000);

    // The limit and the signal handler are restored before the checks, so the writes that follow
    // can grow the file again.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(appendResult, STG_E_MEDIUMFULL);
    EXPECT_EQ(createResult, STG_E_MEDIUMFULL);
    EXPECT_EQ(growResult, STG_E_MEDIUMFULL);
    // Reads through the same handles still return the committed bytes.
    EXPECT_EQ(readWhole(*s), kept);
    EXPECT_EQ(readWhole(*t), small);
    // The handles go on working once there is room again.
    ASSERT_EQ(s->WriteAt(kept.size(), more.data(), more.size(), &done), S_OK);
    s.reset();
    t.reset();
    root.reset();
    auto reopened = open(path);
    auto expected = kept;
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(readWhole(*reopened, u"kept"), expected);
    EXPECT_EQ(readWhole(*reopened, u"small"), small);
}

TEST(Storage, StreamOutlivesItsStorageHandles)
{
    ScratchDir dir;
    const QString path = dir.file("a.cfb");
    std::shared_ptr<IStream> s;
    {
        auto root = create(path);
        std::shared_ptr<IStorage> sub;
        ASSERT_EQ(root->CreateStorage(u"Episode 1", kCreate, sub), S_OK);
        // s is created inside sub, and both storage handles go out of scope before s is written.
        ASSERT_EQ(sub->CreateStream(u"Video Stream", kCreate, s), S_OK);
    }
    const auto data = pattern(70000, 9);
    std::uint32_t n = 0;
    ASSERT_EQ(s->Write(data.data(), std::uint32_t(data.size()), &n), S_OK);
    // A commit on the stream alone is enough for its data to be there once the file is reopened.
    ASSERT_EQ(s->Commit(STGC_DEFAULT), S_OK);
    s.reset();
    auto root = open(path);
    std::shared_ptr<IStorage> sub;
    ASSERT_EQ(root->OpenStorage(u"Episode 1", kReadOnly, sub), S_OK);
    EXPECT_EQ(readWhole(*sub, u"Video Stream"), data);
}

TEST(Storage, CopyToAnotherStream)
{
    ScratchDir dir;
    auto root = create(dir.file("a.cfb"));
    const auto data = pattern(3 << 20, 5);
    ASSERT_EQ(writeWhole(*root, u"AI Channels", data), S_OK);
    std::shared_ptr<IStream> from, to;
    ASSERT_EQ(root->OpenStream(u"AI Channels", kReadOnly, from), S_OK);
    ASSERT_EQ(root->CreateStream(u"copy", kCreate, to), S_OK);
    std::uint64_t read = 0, written = 0;
    // The copy starts from the current position, skipping 100 bytes. An all-ones count copies to
    // the end, so read is size - 100.
    ASSERT_EQ(from->Seek(100, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(from->CopyTo(*to, ~std::uint64_t(0), &read, &written), S_OK);
    EXPECT_EQ(read, data.size() - 100);
    EXPECT_EQ(written, read);
    EXPECT_EQ(readWhole(*to), std::vector<std::uint8_t>(data.begin() + 100, data.end()));
}

// Random writes, resizes, creations and destructions against a model of the expected
// contents: after each batch and after reopening, every stream holds what the model says,
// so no sector is shared, lost or freed while still in use.
TEST(Storage, RandomOperationsMatchAModel)
{
    ScratchDir dir;
    const QString path = dir.file("a.cfb");
    std::map<std::u16string, std::vector<std::uint8_t>> model;
    // A fixed seed makes a failing run repeat exactly.
    std::mt19937 rng(1234);
    auto pick = [&](std::size_t n) { return std::size_t(rng() % n); };
    auto verify = [&](IStorage &root) {
        for (const auto &[name, bytes] : model)
            ASSERT_EQ(readWhole(root, name), bytes)
                << QString::fromStdU16String(name).toStdString();
        ASSERT_EQ(names(root).size(), model.size());
    };
    auto root = create(path);
    for (int round = 0; round < 4; ++round) {
        for (int op = 0; op < 150; ++op) {
            // With only 12 names, writes, resizes and destroys keep landing on the same streams.
            const std::u16string name = u16(QString("stream %1").arg(pick(12)));
            const std::size_t sizes[] = {0, 10, 64, 4000, 4096, 5000, 70000};
            // Sizes sit near 0, 64, 4096 and multi-sector lengths, each with 0 to 99 bytes added.
            const std::size_t size = sizes[pick(std::size(sizes))] + pick(100);
            auto it = model.find(name);
            switch (pick(4)) {
            case 0: { // write somewhere, possibly past the end
                std::shared_ptr<IStream> s;
                ASSERT_EQ(it == model.end() ? root->CreateStream(name, kCreate, s)
                                            : root->OpenStream(name, kReadWrite, s),
                          S_OK);
                auto &bytes = model[name];
                // at ranges from 0 to the current end inclusive, so a write can overlap, overwrite
                // or append but never leave a gap.
                const std::size_t at = bytes.empty() ? 0 : pick(bytes.size() + 1);
                const auto data = pattern(size, std::uint32_t(op + round * 1000));
                std::size_t done = 0;
                ASSERT_EQ(s->WriteAt(at, data.data(), data.size(), &done), S_OK);
                if (bytes.size() < at + data.size())
                    bytes.resize(at + data.size());
                std::copy(data.begin(), data.end(), bytes.begin() + at);
                break;
            }
            case 1: // resize (the grown part is not compared: its bytes are undefined)
                if (it != model.end()) {
                    std::shared_ptr<IStream> s;
                    ASSERT_EQ(root->OpenStream(name, kReadWrite, s), S_OK);
                    // Resizing only shrinks or keeps the size, so every byte the model holds is
                    // defined.
                    const std::size_t newSize = std::min(size, it->second.size());
                    ASSERT_EQ(s->SetSize(newSize), S_OK);
                    it->second.resize(newSize);
                }
                break;
            case 2: // replace
                model[name] = pattern(size, std::uint32_t(op + 7));
                ASSERT_EQ(writeWhole(*root, name, model[name]), S_OK);
                break;
            case 3:
                if (it != model.end()) {
                    ASSERT_EQ(root->DestroyElement(name), S_OK);
                    model.erase(it);
                }
                break;
            }
        }
        // Each round is checked through the live handle and again after a reopen for read-write,
        // and the next round carries on with the reopened file.
        verify(*root);
        root.reset();
        root = open(path, kReadWrite);
        verify(*root);
    }
}
