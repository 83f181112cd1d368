/*
 * Tests a property-set layer that keeps a user-defined section inside one stream of an in-memory
 * host. Each test builds a PropertySetStorage over a MemoryStreamHost, creates or opens the
 * user-defined set, writes or reads named properties and commits, then inspects the bytes the host
 * holds for that stream. Expected bytes come from the section, stream and value builders of the
 * byte helpers and are compared whole, so layout, padding and section order are all checked. The
 * checks on written bytes read the stream as Commit left it.
 */
#include "platform/storage/propertysetstorage.h"
#include "propertysetbytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace orlix;
using namespace orlix::test;

namespace {

// The stream name is split into two literals because a hex escape keeps consuming hex digits:
// written as one literal, the following D would be swallowed into the escape.
const std::u16string kDsiStream = u"\x0005"
                                  u"DocumentSummaryInformation";

// Opens the user-defined set in the given mode. A failed Open is recorded as a non-fatal failure
// carrying the storage's last error, so callers that need a set check the result with ASSERT_TRUE
// before using it.
std::unique_ptr<PropertyStorage> openUser(PropertySetStorage &psets,
                                          std::uint32_t mode = stgm::ReadWrite)
{
    std::unique_ptr<PropertyStorage> set;
    EXPECT_EQ(psets.Open(FMTID_UserDefinedProperties, mode, set), S_OK) << psets.lastError();
    return set;
}

// Reads one property by name. The ReadMultiple result is discarded, so a missing name shows only
// in the returned value, which the tests compare against VT_EMPTY.
PropVariant readOne(PropertyStorage &set, const std::u16string &name)
{
    PropVariant v;
    PropSpec spec = PropSpec::byName(name);
    set.ReadMultiple({&spec, 1}, {&v, 1});
    return v;
}

// Writes one named property and returns the HRESULT unchanged. PID_FIRST_USABLE is the lowest id
// that a new name may be given.
HRESULT writeOne(PropertyStorage &set, const std::u16string &name, const PropVariant &value)
{
    PropSpec spec = PropSpec::byName(name);
    return set.WriteMultiple({&spec, 1}, {&value, 1}, PID_FIRST_USABLE);
}

// Reads a little-endian 32-bit value at byte offset at, so at + 3 must lie inside b. The top byte
// is widened to uint32_t before the shift by 24 so that a byte of 0x80 or more cannot shift into
// the sign bit of int; for example, bytes 01 00 00 80 give 0x80000001.
std::uint32_t u32At(const Bytes &b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

// The section of a stream with the given index, as stored.
Bytes sectionBytes(const Bytes &stream, int index)
{
    // After the 28-byte header, each section has a 20-byte entry: a 16-byte format id followed by
    // a 4-byte offset. Section 1's offset is therefore read at 28 + 20 + 16 = 64, and the first 4
    // bytes at that offset give the section's size, which bounds the copy.
    const std::uint32_t offset = u32At(stream, 28 + 20 * index + 16);
    return Bytes(stream.begin() + offset, stream.begin() + offset + u32At(stream, offset));
}

} // namespace

TEST(PropertySetStorage, NewUserSetIsTheSecondSectionOfAUnicodeStream)
{
    auto host = std::make_shared<MemoryStreamHost>();
    PropertySetStorage psets(host);
    std::unique_ptr<PropertyStorage> set;
    ASSERT_EQ(psets.Create(FMTID_UserDefinedProperties, 0x1012, set), S_OK);
    ASSERT_EQ(writeOne(*set, u"Frame Width", PropVariant::i4(256)), S_OK);
    ASSERT_EQ(writeOne(*set, u"Comments", PropVariant::lpwstr(u"abc")), S_OK);
    ASSERT_EQ(set->Commit(0), S_OK);

    const Bytes &s = host->streams.at(kDsiStream);
    // Bytes 0 and 1 are the byte-order mark, bytes 2 and 3 are the format version, and the 32-bit
    // value at 24 counts the sections. Creating the user set alone still yields two sections.
    EXPECT_EQ(s[0], 0xFE);
    EXPECT_EQ(s[1], 0xFF);
    EXPECT_EQ(s[2] | s[3] << 8, 0); // version 0
    EXPECT_EQ(u32At(s, 24), 2u);
    FMTID first, second;
    PropertySetStream parsed;
    PropertySetError error;
    ASSERT_TRUE(PropertySetStream::parse(s, parsed, error)) << error.message;
    // Creating the user set also puts a document summary section in front of it; the order is
    // checked, not just the presence.
    first = parsed.sections[0].fmtid;
    second = parsed.sections[1].fmtid;
    EXPECT_EQ(first, FMTID_DocSummaryInformation);
    EXPECT_EQ(second, FMTID_UserDefinedProperties);

    // The first section holds only its code page.
    EXPECT_EQ(sectionBytes(s, 0), section({{PID_CODEPAGE, codePageValue(1200)}}));
    // The user section: code page 1200, a padded Unicode dictionary, ids from 2.
    Bytes expected = section({
        {PID_CODEPAGE, codePageValue(1200)},
        {PID_DICTIONARY, dictionary16({{2, u"Frame Width"}, {3, u"Comments"}})},
        {2, i4Value(256)},
        {3, typed(VT_LPWSTR, {4, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0})},
    });
    // The names written in order took ids 2 and 3. The string value is a 4-byte count of UTF-16
    // units including the terminator, followed by the units: a, b, c and NUL make 4 units and 8
    // bytes, 12 bytes in all.
    EXPECT_EQ(sectionBytes(s, 1), expected);
    // codePage reports the set's code page, 1200 for the Unicode section that Create made.
    EXPECT_EQ(set->codePage(), 1200);
}

TEST(PropertySetStorage, EveryTypeReadsBackByNameAndById)
{
    auto host = std::make_shared<MemoryStreamHost>();
    PropertySetStorage psets(host);
    std::unique_ptr<PropertyStorage> set;
    ASSERT_EQ(psets.Create(FMTID_UserDefinedProperties, 0x1012, set), S_OK);
    // Each row covers one value type, including negative numbers, an empty string and non-ASCII
    // text; the narrow row builds an 8-bit string from UTF-16 text.
    const std::vector<std::pair<std::u16string, PropVariant>> rows = {
        {u"short", PropVariant::i2(-2)},
        {u"int", PropVariant::i4(-70000)},
        {u"double", PropVariant::r8(0.1)},
        {u"true", PropVariant::boolean(true)},
        {u"false", PropVariant::boolean(false)},
        {u"big", PropVariant::i8(-0x123456789AB)},
        {u"unsigned", PropVariant::ui4(0xFFFFFFF0u)},
        {u"time", PropVariant{VT_FILETIME, 0x01D9000011112222, 0.0, {}}},
        {u"wide", PropVariant::lpwstr(u"± 10 V")},
        {u"empty text", PropVariant::lpwstr(u"")},
        {u"narrow", PropVariant::lpstr(u"µm ok")},
    };
    std::vector<PropSpec> specs;
    std::vector<PropVariant> values;
    // specs and values are filled in parallel, so index i of one belongs with index i of the
    // other, which is how WriteMultiple pairs them.
    for (const auto &[name, value] : rows) {
        specs.push_back(PropSpec::byName(name));
        values.push_back(value);
    }
    // All rows go in one call, so new names take ids in row order starting at PID_FIRST_USABLE;
    // the by-id reads below rely on that start being 2.
    ASSERT_EQ(set->WriteMultiple(specs, values, PID_FIRST_USABLE), S_OK);
    ASSERT_EQ(set->Commit(0), S_OK);
    // Releasing the set after Commit and opening it again makes the reads below go through a fresh
    // Open of the committed set.
    set.reset();

    set = openUser(psets);
    std::vector<PropVariant> back(rows.size());
    ASSERT_EQ(set->ReadMultiple(specs, back), S_OK);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Every name here is ASCII, so narrowing each UTF-16 unit to char keeps the name readable
        // in the failure message.
        SCOPED_TRACE(std::string(rows[i].first.begin(), rows[i].first.end()));
        EXPECT_EQ(back[i], rows[i].second);
        // Names got ids 2, 3, ... in the order of the call.
        PropSpec byId = PropSpec::byId(PROPID(2 + i));
        PropVariant v;
        // Reading by id 2 + i checks both the id assigned to the name and the value stored under
        // it.
        set->ReadMultiple({&byId, 1}, {&v, 1});
        EXPECT_EQ(v, rows[i].second);
    }
}

TEST(PropertySetStorage, NamesMatchWithoutRegardToCase)
{
    auto host = std::make_shared<MemoryStreamHost>();
    PropertySetStorage psets(host);
    std::unique_ptr<PropertyStorage> set;
    ASSERT_EQ(psets.Create(FMTID_UserDefinedProperties, 0x1012, set), S_OK);
    ASSERT_EQ(writeOne(*set, u"Frame Width", PropVariant::i4(1)), S_OK);
    // This spelling differs from the first only in letter case, so it overwrites the same property
    // instead of adding a second one.
    ASSERT_EQ(writeOne(*set, u"FRAME width", PropVariant::i4(2)), S_OK);
    EXPECT_EQ(readOne(*set, u"frame WIDTH"), PropVariant::i4(2));
    PropertySection s;
    set->Commit(0);
    PropertySetStream parsed;
    PropertySetError error;
    ASSERT_TRUE(PropertySetStream::parse(host->streams.at(kDsiStream), parsed, error));
    // Section 1 is the user section, in the order the first test checks; its raw bytes are parsed
    // again to reach the dictionary.
    ASSERT_TRUE(PropertySection::parse(parsed.sections[1].bytes, s, error));
    ASSERT_EQ(s.names().size(), 1u);
    EXPECT_EQ(s.names()[0].name, u"Frame Width"); // the first spelling stays
}

TEST(PropertySetStorage, ReadMultipleAndWriteMultipleResults)
{
    auto host = std::make_shared<MemoryStreamHost>();
    PropertySetStorage psets(host);
    std::unique_ptr<PropertyStorage> set;
    // Before Create there is no user set, and Open reports that rather than making one.
    EXPECT_EQ(psets.Open(FMTID_UserDefinedProperties, stgm::ReadWrite, set), STG_E_FILENOTFOUND);
    ASSERT_EQ(psets.Create(FMTID_UserDefinedProperties, 0x1012, set), S_OK);
    EXPECT_EQ(readOne(*set, u"missing").vt, VT_EMPTY);
    PropSpec two[] = {PropSpec::byName(u"a"), PropSpec::byName(u"b")};
    PropVariant out[2];
    // When none of the requested names exist the call returns S_FALSE. Once one exists it returns
    // S_OK and leaves the missing one VT_EMPTY.
    EXPECT_EQ(set->ReadMultiple(two, out), S_FALSE);
    ASSERT_EQ(writeOne(*set, u"a", PropVariant::i4(1)), S_OK);
    EXPECT_EQ(set->ReadMultiple(two, out), S_OK);
    EXPECT_EQ(out[1].vt, VT_EMPTY);

    // A call with a bad value changes nothing, not even the names before it.
    PropVariant bad[] = {PropVariant::i4(5), PropVariant{}};
    EXPECT_EQ(set->WriteMultiple(two, bad, PID_FIRST_USABLE), STG_E_INVALIDPARAMETER);
    // Still 1, although the refused call's first pair asked to set a to 5.
    EXPECT_EQ(readOne(*set, u"a"), PropVariant::i4(1));
    PropSpec reserved = PropSpec::byId(PID_CODEPAGE);
    // Writing by id to the code-page property is refused even with a valid value.
    EXPECT_EQ(set->WriteMultiple({&reserved, 1}, {&bad[0], 1}, 2), STG_E_INVALIDPARAMETER);
    set->Commit(0);
    set.reset();

    // A read-only, exclusive open refuses every write with STG_E_ACCESSDENIED.
    set = openUser(psets, stgm::Read | stgm::ShareExclusive);
    EXPECT_EQ(writeOne(*set, u"a", PropVariant::i4(2)), STG_E_ACCESSDENIED);
}

TEST(PropertySetStorage, NewNamesStartAtTheGivenIdAndSkipUsedOnes)
{
    auto host = std::make_shared<MemoryStreamHost>();
    PropertySetStorage psets(host);
    std::unique_ptr<PropertyStorage> set;
    ASSERT_EQ(psets.Create(FMTID_UserDefinedProperties, 0x1012, set), S_OK);
    PropSpec id3 = PropSpec::byId(3);
    PropVariant v = PropVariant::i4(7);
    // Id 3 is written directly with no name, so the id allocator for new names has to step over
    // it.
    ASSERT_EQ(set->WriteMultiple({&id3, 1}, {&v, 1}, 2), S_OK);
    ASSERT_EQ(writeOne(*set, u"x", v), S_OK); // id 2
    ASSERT_EQ(writeOne(*set, u"y", v), S_OK); // id 4: 3 is taken
    PropSpec id4 = PropSpec::byId(4);
    PropVariant back;
    // Reading id 4 by number returns y's value, which confirms where the name landed.
    set->ReadMultiple({&id4, 1}, {&back, 1});
    EXPECT_EQ(back, v);
    EXPECT_EQ(readOne(*set, u"x"), v);
}

TEST(PropertySetStorage, WritingKeepsTheFirstSectionAndUnknownPropertiesByteForByte)
{
    // A foreign document summary section and a user section holding a type we
    // do not decode (VT_CLSID), a FILETIME and an 8-bit text.
    Bytes clsid = typed(72, Bytes(16, 0xAB));
    // The foreign first section holds a code page, an 8-bit string and a property at id
    // 0x80000000; all of it must survive the rewrite of the user section unchanged.
    Bytes dsi = section({{PID_CODEPAGE, codePageValue(1252)},
                         {5, lpstrValue("Company\x99")},
                         {0x80000000u, typed(VT_UI4, {0x09, 0x04, 0, 0})}});
    Bytes user = section({{PID_CODEPAGE, codePageValue(1200)},
                          {PID_DICTIONARY, dictionary16({{2, u"Unknown"}, {3, u"When"}})},
                          {2, clsid},
                          {3, typed(VT_FILETIME, {1, 2, 3, 4, 5, 6, 7, 8})}});
    auto host = std::make_shared<MemoryStreamHost>();
    // The stream is assembled straight from the builders, so the set is opened from bytes it did
    // not write itself.
    host->streams[kDsiStream] =
        stream({{FMTID_DocSummaryInformation, dsi}, {FMTID_UserDefinedProperties, user}});
    PropertySetStorage psets(host);
    auto set = openUser(psets);
    ASSERT_TRUE(set);
    // The value is not decoded, but it still reports its stored type number.
    EXPECT_EQ(readOne(*set, u"Unknown").vt, 72);
    // The eight FILETIME bytes are read little-endian: 01 through 08 give 0x0807060504030201.
    EXPECT_EQ(readOne(*set, u"When").intVal, 0x0807060504030201);
    ASSERT_EQ(writeOne(*set, u"Added", PropVariant::r8(2.5)), S_OK);
    ASSERT_EQ(set->Commit(0), S_OK);

    const Bytes &s = host->streams.at(kDsiStream);
    // The first section is compared whole against the bytes it was built from.
    EXPECT_EQ(sectionBytes(s, 0), dsi);
    PropertySection back;
    PropertySetError error;
    ASSERT_TRUE(PropertySection::parse(sectionBytes(s, 1), back, error)) << error.message;
    // There are five entries: code page, dictionary, the two original properties and Added. Entry
    // 2 is the undecoded value kept byte for byte, and Added took id 4 because 2 and 3 were
    // already in use.
    ASSERT_EQ(back.entries().size(), 5u);
    EXPECT_EQ(back.entries()[2].bytes, clsid);
    EXPECT_EQ(back.value(4), PropVariant::r8(2.5));
}

TEST(PropertySetStorage, TheUserSectionIsWrittenSecondWhereverItWas)
{
    const Bytes dsi = section({{PID_CODEPAGE, codePageValue(1252)}, {5, lpstrValue("x")}});
    const Bytes user = section({{PID_CODEPAGE, codePageValue(1200)}});
    auto host = std::make_shared<MemoryStreamHost>();
    // The stored order is the user section first. After a write and commit, the stream is rebuilt
    // with the document summary section first and its bytes unchanged.
    host->streams[kDsiStream] =
        stream({{FMTID_UserDefinedProperties, user}, {FMTID_DocSummaryInformation, dsi}});
    PropertySetStorage psets(host);
    auto set = openUser(psets);
    ASSERT_TRUE(set);
    ASSERT_EQ(writeOne(*set, u"a", PropVariant::i4(1)), S_OK);
    ASSERT_EQ(set->Commit(0), S_OK);
    PropertySetStream parsed;
    PropertySetError error;
    ASSERT_TRUE(PropertySetStream::parse(host->streams.at(kDsiStream), parsed, error));
    ASSERT_EQ(parsed.sections.size(), 2u);
    EXPECT_EQ(parsed.sections[0].fmtid, FMTID_DocSummaryInformation);
    EXPECT_EQ(parsed.sections[0].bytes, dsi);
    EXPECT_EQ(parsed.sections[1].fmtid, FMTID_UserDefinedProperties);
}

TEST(PropertySetStorage, ReadsAnAnsiSectionAndWritesNamesIntoIt)
{
    // A 1252 section with an 8-bit dictionary whose ids are out of order (2, 7, 3); property 7
    // holds an empty 8-bit string.
    Bytes user =
        section({{PID_CODEPAGE, codePageValue(1252)},
                 {PID_DICTIONARY, dictionary8({{2, "Objective"}, {7, "Comments"}, {3, "Gain"}})},
                 {2, lpstrValue("Zeiss \x80 caf\xE9")},
                 {7, lpstrValue("")},
                 {3, i4Value(12)}});
    // A stream with the user-defined section only.
    auto host = std::make_shared<MemoryStreamHost>();
    // Only the user section is present when the set is opened.
    host->streams[kDsiStream] = stream({{FMTID_UserDefinedProperties, user}});
    PropertySetStorage psets(host);
    auto set = openUser(psets);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->codePage(), 1252);
    // Name lookup ignores case here as well. The 8-bit value comes back as lpstr holding UTF-16
    // text converted from code page 1252.
    EXPECT_EQ(readOne(*set, u"objective"), PropVariant::lpstr(u"Zeiss € café"));
    EXPECT_EQ(readOne(*set, u"Comments"), PropVariant::lpstr(u""));
    EXPECT_EQ(readOne(*set, u"Gain"), PropVariant::i4(12));

    // In a 1252 section, names and 8-bit values must be representable in that code page. Größe is
    // accepted, the next name is refused with STG_E_INVALIDNAME, and an 8-bit value containing
    // such a character is refused with STG_E_INVALIDPARAMETER. A wide-string value is accepted.
    ASSERT_EQ(writeOne(*set, u"Größe", PropVariant::lpwstr(u"x")), S_OK);
    EXPECT_EQ(writeOne(*set, u"名前", PropVariant::i4(1)), STG_E_INVALIDNAME);
    EXPECT_EQ(writeOne(*set, u"Text", PropVariant::lpstr(u"名")), STG_E_INVALIDPARAMETER);
    ASSERT_EQ(set->Commit(0), S_OK);
    set.reset();

    // Written back with a first section in front; the dictionary stays 8-bit.
    PropertySetStream parsed;
    PropertySetError error;
    ASSERT_TRUE(PropertySetStream::parse(host->streams.at(kDsiStream), parsed, error));
    ASSERT_EQ(parsed.sections.size(), 2u);
    EXPECT_EQ(parsed.sections[0].fmtid, FMTID_DocSummaryInformation);
    // The set is reopened so the reads use the committed bytes; Gain still resolves, so the
    // rewritten dictionary kept the old names.
    set = openUser(psets);
    EXPECT_EQ(readOne(*set, u"GRÖSSE").vt, VT_EMPTY); // no case folding beyond letters
    // Case folding maps ö to Ö but leaves ß alone, so this spelling matches the stored name.
    EXPECT_EQ(readOne(*set, u"GRÖßE"), PropVariant::lpwstr(u"x"));
    EXPECT_EQ(readOne(*set, u"Gain"), PropVariant::i4(12));
}

TEST(PropertySetStorage, ASetOver256KiBIsRefusedAndNothingChanges)
{
    auto host = std::make_shared<MemoryStreamHost>();
    PropertySetStorage psets(host);
    std::unique_ptr<PropertyStorage> set;
    ASSERT_EQ(psets.Create(FMTID_UserDefinedProperties, 0x1012, set), S_OK);
    // 120 Ki UTF-16 units take 240 KiB, just under the limit. The 20 Ki units that follow add 40
    // KiB, which pushes the set to about 280 KiB, over it.
    ASSERT_EQ(writeOne(*set, u"a", PropVariant::lpwstr(std::u16string(120 * 1024, u'x'))), S_OK);
    ASSERT_EQ(set->Commit(0), S_OK);
    const Bytes before = host->streams.at(kDsiStream);
    EXPECT_EQ(writeOne(*set, u"b", PropVariant::lpwstr(std::u16string(20 * 1024, u'y'))),
              STG_E_MEDIUMFULL);
    // The refusal message names the limit.
    EXPECT_NE(set->lastError().find("256 KiB"), std::string::npos);
    EXPECT_EQ(readOne(*set, u"b").vt, VT_EMPTY);
    // The refused write left nothing pending, so this Commit reproduces the stream exactly as it
    // was.
    EXPECT_EQ(set->Commit(0), S_OK);
    EXPECT_EQ(host->streams.at(kDsiStream), before);
}

TEST(PropertySetStorage, DeletingTheUserSetKeepsTheFirstSection)
{
    auto host = std::make_shared<MemoryStreamHost>();
    PropertySetStorage psets(host);
    std::unique_ptr<PropertyStorage> set;
    ASSERT_EQ(psets.Create(FMTID_UserDefinedProperties, 0x1012, set), S_OK);
    set.reset();
    // Deleting the user set removes only its section; the document summary set still opens
    // afterwards.
    ASSERT_EQ(psets.Delete(FMTID_UserDefinedProperties), S_OK);
    EXPECT_EQ(psets.Open(FMTID_UserDefinedProperties, stgm::ReadWrite, set), STG_E_FILENOTFOUND);
    EXPECT_EQ(psets.Open(FMTID_DocSummaryInformation, stgm::ReadWrite, set), S_OK);
    set.reset();
    // Once the last section is deleted, the host keeps no stream at all.
    ASSERT_EQ(psets.Delete(FMTID_DocSummaryInformation), S_OK);
    EXPECT_TRUE(host->streams.empty());
}

// Every named damaged set of the fuzz corpus is refused with a reason, never read;
// the seeds named valid_* and the faults we read around (tolerated_*) open. The inputs
// the fuzzer added (named by their SHA-1) only replay as fuzz-corpus tests.
TEST(PropertySetStorage, DamagedSetsAreRefusedWithAReason)
{
    const std::filesystem::path corpus =
        std::filesystem::path(ORLIX_SOURCE_DIR) / "tests/fuzz/corpus/propertyset";
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), {});
        auto host = std::make_shared<MemoryStreamHost>();
        host->streams[kDsiStream] = bytes;
        PropertySetStorage psets(host);
        std::unique_ptr<PropertyStorage> set;
        // Open runs before the name checks, so every file in the folder is parsed, including those
        // whose outcome is not checked.
        HRESULT hr = psets.Open(FMTID_UserDefinedProperties, stgm::ReadWrite, set);
        const std::string name = entry.path().filename().string();
        // A 40-character lowercase hex name marks an input added by the fuzzer; its outcome is not
        // checked here.
        if (name.size() == 40 && name.find_first_not_of("0123456789abcdef") == std::string::npos)
            continue;
        if (name.starts_with("valid_") || name.starts_with("tolerated_")) {
            EXPECT_EQ(hr, S_OK) << psets.lastError();
            continue;
        }
        // Every other file must fail to open and leave a non-empty reason in lastError.
        EXPECT_TRUE(FAILED(hr));
        EXPECT_FALSE(psets.lastError().empty());
        ++count;
    }
    // This keeps an empty or misplaced corpus folder from passing without checking anything.
    EXPECT_GT(count, 0);
}
