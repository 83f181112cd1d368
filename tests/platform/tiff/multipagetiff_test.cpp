#include "platform/tiff/multipagetiff.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace orlix::tiff;
using namespace orlix::test;

namespace {

TEST(MultiPageTiff, TheTemplateHoldsTheTagsInTheirFixedOrder)
{
    IfdBlock b = MakeIFD(512, 256, 20000, 99);
    SetIFDOffsets(b, 1000, 5000, 2000);
    const auto u16 = [&b](std::size_t at) { return b[at] | b[at + 1] << 8; };
    const auto u32 = [&b](std::size_t at) {
        return std::uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                             std::uint32_t(b[at + 3]) << 24);
    };
    EXPECT_EQ(u16(0), 22);
    const int tags[] = {254, 256, 257, 258, 259, 262, 263, 266, 273, 274, 277,
                        278, 279, 280, 281, 282, 283, 284, 290, 296, 339, 270};
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(u16(2 + 12 * std::size_t(i)), tags[i]) << i;
    struct Field
    {
        int entry;
        std::uint32_t value;
    };
    const Field fields[] = {
        {1, 512},         {2, 256},         {8, 5000}, {12, 2 * 512 * 256}, {14, 65535},
        {15, 1000 + 270}, {16, 1000 + 278}, {19, 3},   {21, 1000 + 286}};
    for (const Field &f : fields)
        EXPECT_EQ(u32(2 + 12 * std::size_t(f.entry) + 8), f.value) << f.entry;
    EXPECT_EQ(u32(2 + 12 * 21 + 4), 99u); // the description's count
    EXPECT_EQ(u32(266), 2000u);           // the next block
    EXPECT_EQ(u32(270), 20000u);
    EXPECT_EQ(u32(274), 1u);
    EXPECT_EQ(u32(278), 20000u);
}

TEST(MultiPageTiff, NothingWrittenKeepsTheTargetAndOversizedFormatsAreRefused)
{
    ScratchDir dir;
    const QString target = dir.file("keep.TIF");
    writeFile(target, "old");
    MultiPageTiffWriter tiff;
    ASSERT_EQ(tiff.begin(target.toStdU16String(), {4, 4, 3, "d", 10000}), S_OK);
    EXPECT_EQ(tiff.commit(), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(tiff.begin(target.toStdU16String(), {65536, 65536, 1, "d", 10000}),
              STG_E_INVALIDPARAMETER);
    EXPECT_EQ(tiff.begin(target.toStdU16String(), {4, 4, 0, "d", 10000}), STG_E_INVALIDPARAMETER);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.TIF"});
}

} // namespace
