#include "storagetestutil.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <map>

using namespace orlix::test;

namespace {

// Opens every element below storage and reads every stream; the first failure, or S_OK.
HRESULT walk(IStorage &storage)
{
    std::vector<STATSTG> elements;
    HRESULT hr = storage.EnumElements(elements);
    if (FAILED(hr))
        return hr;
    for (const STATSTG &e : elements) {
        if (e.type == STGTY_STORAGE) {
            std::shared_ptr<IStorage> sub;
            hr = storage.OpenStorage(e.pwcsName, kReadOnly, sub);
            if (SUCCEEDED(hr))
                hr = walk(*sub);
        } else {
            std::shared_ptr<IStream> s;
            hr = storage.OpenStream(e.pwcsName, kReadOnly, s);
            // A damaged chain may be met only by the read that reaches it.
            std::vector<std::uint8_t> bytes(SUCCEEDED(hr) ? e.cbSize : 0);
            std::size_t got = 0;
            if (SUCCEEDED(hr))
                hr = s->ReadAt(0, bytes.data(), bytes.size(), &got);
            if (SUCCEEDED(hr) && got != e.cbSize)
                hr = E_FAIL;
        }
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// A version 4 file image whose fields are read and patched in place, every access checked
// against the image's size; ok turns false at the first access that falls outside.
struct V4Image
{
    static constexpr std::uint32_t kSector = 4096;
    static constexpr std::uint32_t kPerSector = kSector / 4;
    QByteArray bytes;
    bool ok = true;

    std::uint32_t u32(std::uint64_t at)
    {
        if (!ok || at + 4 > std::uint64_t(bytes.size()))
            return ok = false, 0;
        const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData()) + at;
        return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
    }
    void putU32(std::uint64_t at, std::uint32_t v)
    {
        if (!ok || at + 4 > std::uint64_t(bytes.size()))
            return void(ok = false);
        for (int i = 0; i < 4; ++i)
            bytes[qsizetype(at) + i] = char(v >> (8 * i));
    }
    static std::uint64_t offsetOf(std::uint32_t sector)
    {
        return (std::uint64_t(sector) + 1) * kSector;
    }

    // Where FAT sector k lies: 109 places in the header, the rest in the DIFAT chain.
    std::uint32_t fatSector(std::uint32_t k)
    {
        if (k >= u32(44))
            return ok = false, 0;
        if (k < 109)
            return u32(76 + 4 * k);
        std::uint32_t difat = u32(68);
        for (k -= 109; ok && k >= kPerSector - 1; k -= kPerSector - 1)
            difat = u32(offsetOf(difat) + kSector - 4);
        return u32(offsetOf(difat) + 4 * k);
    }
    std::uint64_t fatEntryAt(std::uint32_t index)
    {
        return offsetOf(fatSector(index / kPerSector)) + 4 * (index % kPerSector);
    }
    // The first count sectors of the chain from start, each below the file's end.
    std::vector<std::uint32_t> chain(std::uint32_t start, std::size_t count)
    {
        std::vector<std::uint32_t> out;
        for (std::uint32_t cur = start; ok && out.size() < count; cur = u32(fatEntryAt(cur))) {
            if (offsetOf(cur) >= std::uint64_t(bytes.size()))
                return ok = false, out;
            out.push_back(cur);
        }
        return out;
    }
};

} // namespace

// Each damaged file of the fuzz corpus gives its clear result: at open when the header,
// the tables or the tree are broken, at the stream when only its chain is.
TEST(DamagedFiles, GiveClearErrors)
{
    struct Case
    {
        const char *file;
        HRESULT open;
        HRESULT walk;
    };
    const Case cases[] = {
        {"valid_v3.cfb", S_OK, S_OK},
        {"valid_v4.cfb", S_OK, S_OK},
        {"not_a_compound_file.bin", STG_E_FILEALREADYEXISTS, S_OK},
        {"empty.bin", STG_E_FILEALREADYEXISTS, S_OK},
        {"truncated_header.cfb", STG_E_INVALIDHEADER, S_OK},
        {"truncated_stream_sectors.cfb", STG_E_DOCFILECORRUPT, S_OK},
        {"bad_sector_shift.cfb", STG_E_INVALIDHEADER, S_OK},
        {"bad_byte_order.cfb", STG_E_INVALIDHEADER, S_OK},
        {"v4_with_v3_sector_shift.cfb", STG_E_INVALIDHEADER, S_OK},
        {"huge_fat_count.cfb", STG_E_DOCFILECORRUPT, S_OK},
        {"fat_sector_past_end.cfb", STG_E_DOCFILECORRUPT, S_OK},
        {"directory_start_past_end.cfb", STG_E_DOCFILECORRUPT, S_OK},
        {"directory_chain_loop.cfb", STG_E_DOCFILECORRUPT, S_OK},
        {"difat_loop.cfb", STG_E_DOCFILECORRUPT, S_OK},
        {"directory_cycle.cfb", STG_E_DOCFILECORRUPT, S_OK},
        {"directory_self_child.cfb", STG_E_DOCFILECORRUPT, S_OK},
        {"storage_child_is_root.cfb", STG_E_DOCFILECORRUPT, S_OK},
        {"sibling_id_out_of_range.cfb", STG_E_DOCFILECORRUPT, S_OK},
        {"child_is_unused_entry.cfb", STG_E_DOCFILECORRUPT, S_OK},
        {"root_entry_not_root.cfb", STG_E_DOCFILECORRUPT, S_OK},
        {"ministream_size_past_end.cfb", STG_E_DOCFILECORRUPT, S_OK},
        {"fat_chain_loop.cfb", S_OK, STG_E_DOCFILECORRUPT},
        {"fat_chain_past_end.cfb", S_OK, STG_E_DOCFILECORRUPT},
        {"minifat_chain_loop.cfb", S_OK, STG_E_DOCFILECORRUPT},
        {"huge_stream_size.cfb", S_OK, STG_E_DOCFILECORRUPT},
        {"mini_sector_past_ministream.cfb", S_OK, STG_E_DOCFILECORRUPT},
        {"bad_name_length.cfb", S_OK, S_OK},
        {"v3_size_high_bits.cfb", S_OK, S_OK},
        {"unsorted_red_siblings.cfb", S_OK, S_OK},
    };
    const QString folder = QStringLiteral(ORLIX_SOURCE_DIR "/tests/fuzz/corpus/storage/");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::shared_ptr<IStorage> root;
        EXPECT_EQ(StgOpenStorage(u16(folder + c.file), nullptr, kSharedRead, nullptr, 0, root),
                  c.open);
        if (root) {
            EXPECT_EQ(walk(*root), c.walk);
        }
    }
}

// Version 3 writers may leave garbage in the high half of a stream size; it is ignored.
TEST(DamagedFiles, IgnoresHighHalfOfVersion3Sizes)
{
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(
        StgOpenStorage(u16(QStringLiteral(ORLIX_SOURCE_DIR
                                          "/tests/fuzz/corpus/storage/v3_size_high_bits.cfb")),
                       nullptr, kSharedRead, nullptr, 0, root),
        S_OK);
    const auto bytes = readWhole(*root, u"B");
    ASSERT_EQ(bytes.size(), 5000u);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], std::uint8_t(i * 7)) << i;
}

// A stream whose chain crosses several FAT sectors, damaged at one link in a FAT sector
// that opening the file does not read. The bytes before the link read back however they
// are read (here in frames, front to back); every read that needs the link fails cleanly,
// and keeps failing, without spoiling the reads before it.
TEST(DamagedFiles, FarBrokenLinkFailsOnlyTheReadsThatNeedIt)
{
    ScratchDir dir;
    const QString clean = dir.file("clean.cfb");
    const auto bytes = pattern(12u << 20, 9);
    {
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(u16(clean), kCreate, 0, root), S_OK);
        ASSERT_EQ(writeWhole(*root, u"Scanning Ch0_0", bytes), S_OK);
    }
    QFile file(clean);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    V4Image image{file.readAll()};
    file.close();
    ASSERT_EQ(image.u32(24) >> 16, 4u); // major version
    // The stream is the root's only child; its directory entry says where it starts.
    const std::uint64_t rootEntry = V4Image::offsetOf(image.u32(48));
    const std::uint64_t entry = rootEntry + 128 * image.u32(rootEntry + 76);
    const auto chain = image.chain(image.u32(entry + 116), bytes.size() / V4Image::kSector);
    ASSERT_TRUE(image.ok);
    ASSERT_EQ(chain.size(), bytes.size() / V4Image::kSector);
    // Opening reads only the FAT sector of the directory's; break a link in sector 2.
    ASSERT_NE(image.u32(48) / V4Image::kPerSector, 2u);
    const auto far = std::find_if(chain.begin(), chain.end(), [](std::uint32_t s) {
        return s > 2 * V4Image::kPerSector + 100;
    });
    ASSERT_NE(far, chain.end());
    ASSERT_EQ(*far / V4Image::kPerSector, 2u);
    const std::size_t intact = std::size_t(far - chain.begin() + 1) * V4Image::kSector;

    struct Case
    {
        const char *damage;
        std::uint32_t link;
    };
    const Case cases[] = {
        {"loop to itself", *far},
        {"loop to the start", chain[0]},
        {"past the end of the file", 0x00100000},
        {"end of chain too early", 0xFFFFFFFE},
    };
    const QString damaged = dir.file("damaged.cfb");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.damage);
        V4Image patched = image;
        patched.putU32(patched.fatEntryAt(*far), c.link);
        ASSERT_TRUE(patched.ok);
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(patched.bytes), patched.bytes.size());
        out.close();

        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(u16(damaged), nullptr, kReadOnly, nullptr, 0, root), S_OK);
        std::shared_ptr<IStream> s;
        ASSERT_EQ(root->OpenStream(u"Scanning Ch0_0", kReadOnly, s), S_OK);
        std::vector<std::uint8_t> buf(64 << 10);
        std::size_t got = 0;
        auto readsBack = [&](std::size_t at, std::size_t n) {
            return s->ReadAt(at, buf.data(), n, &got) == S_OK && got == n &&
                   std::equal(buf.begin(), buf.begin() + n, bytes.begin() + at);
        };
        for (std::size_t at = 0; at < intact; at += buf.size())
            ASSERT_TRUE(readsBack(at, std::min(buf.size(), intact - at))) << at;
        struct Span
        {
            std::size_t at, n;
        };
        for (const Span span : {Span{intact - 10, 20}, Span{intact + 5 * V4Image::kSector, 100},
                                Span{bytes.size() - 100, 100}}) {
            EXPECT_EQ(s->ReadAt(span.at, buf.data(), span.n, &got), STG_E_DOCFILECORRUPT)
                << span.at;
        }
        EXPECT_TRUE(readsBack(intact - 100, 100));
        EXPECT_TRUE(readsBack(0, buf.size()));
        // A fresh handle that reads everything at once fails the same way.
        std::shared_ptr<IStream> whole;
        s.reset();
        ASSERT_EQ(root->OpenStream(u"Scanning Ch0_0", kReadOnly, whole), S_OK);
        std::vector<std::uint8_t> all(bytes.size());
        EXPECT_EQ(whole->ReadAt(0, all.data(), all.size(), &got), STG_E_DOCFILECORRUPT);
    }
}

// Two chains that share sectors (regular or mini): the chain followed first keeps them, and
// the read that reaches a shared sector through the other fails, whichever is read first.
TEST(DamagedFiles, CrossLinkedChainsFailTheSecondReader)
{
    ScratchDir dir;
    const QString clean = dir.file("clean.cfb");
    const auto a = pattern(40000, 1), b = pattern(40000, 2);
    const auto m1 = pattern(2000, 3), m2 = pattern(1000, 4);
    {
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(u16(clean), kCreate, 0, root), S_OK);
        for (const auto &[name, bytes] : {std::pair{u"a", a}, {u"b", b}, {u"m1", m1}, {u"m2", m2}})
            ASSERT_EQ(writeWhole(*root, name, bytes), S_OK);
    }
    QFile file(clean);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const V4Image image{file.readAll()};
    file.close();
    auto entryOf = [&](const QString &name) {
        V4Image img = image;
        const std::uint64_t dirSector = V4Image::offsetOf(img.u32(48));
        for (std::uint64_t e = dirSector; e < dirSector + V4Image::kSector; e += 128)
            if (QString::fromUtf16(reinterpret_cast<const char16_t *>(img.bytes.constData() + e),
                                   name.size()) == name &&
                img.u32(e + 64) % 0x10000 == std::uint32_t(name.size() + 1) * 2)
                return e;
        return std::uint64_t(0);
    };
    V4Image img = image;
    const auto chainA = img.chain(img.u32(entryOf("a") + 116), 10);
    const auto chainB = img.chain(img.u32(entryOf("b") + 116), 10);
    ASSERT_TRUE(img.ok);
    // b's fourth sector is a's sixth; m2 starts at m1's second mini sector.
    V4Image regular = image;
    regular.putU32(regular.fatEntryAt(chainB[2]), chainA[5]);
    V4Image mini = image;
    const std::uint32_t m1Start = mini.u32(entryOf("m1") + 116);
    const std::uint64_t miniFat = V4Image::offsetOf(mini.u32(60));
    mini.putU32(entryOf("m2") + 116, mini.u32(miniFat + 4 * m1Start));
    ASSERT_TRUE(regular.ok && mini.ok);

    struct Read
    {
        const char16_t *name;
        std::size_t offset, length;
        HRESULT hr;
    };
    const std::size_t s = V4Image::kSector;
    const struct
    {
        const char *what;
        const V4Image &patched;
        std::vector<Read> reads;
    } cases[] = {
        {"a first",
         regular,
         {{u"a", 0, a.size(), S_OK},
          {u"b", 0, 3 * s, S_OK},
          {u"b", 3 * s, 100, STG_E_DOCFILECORRUPT}}},
        {"b first",
         regular,
         {{u"b", 0, 8 * s, S_OK},
          {u"a", 0, 5 * s, S_OK},
          {u"a", 5 * s, 100, STG_E_DOCFILECORRUPT}}},
        {"m1 first", mini, {{u"m1", 0, m1.size(), S_OK}, {u"m2", 0, 10, STG_E_DOCFILECORRUPT}}},
        {"m2 first", mini, {{u"m2", 0, m2.size(), S_OK}, {u"m1", 0, 10, STG_E_DOCFILECORRUPT}}},
    };
    const QString damaged = dir.file("damaged.cfb");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(c.patched.bytes), c.patched.bytes.size());
        out.close();
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(u16(damaged), nullptr, kReadOnly, nullptr, 0, root), S_OK);
        std::map<std::u16string, std::shared_ptr<IStream>> streams;
        for (const Read &r : c.reads) {
            SCOPED_TRACE(QString::fromUtf16(r.name).toStdString());
            auto &stream = streams[r.name];
            HRESULT hr = stream ? S_OK : root->OpenStream(r.name, kReadOnly, stream);
            std::vector<std::uint8_t> buf(r.length);
            std::size_t got = 0;
            if (SUCCEEDED(hr))
                hr = stream->ReadAt(r.offset, buf.data(), buf.size(), &got);
            EXPECT_EQ(hr, r.hr);
        }
    }
}
