#include "platform/base/alignedarray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

namespace {

bool alignedTo(const void *p, std::size_t alignment)
{
    return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

// Both allocators on their sizes around the large page, empty sizes and sizes whose
// byte count would overflow: an empty array (aligned) or std::bad_alloc (large pages).
TEST(AlignedArray, AlignmentsSizesAndOverflows)
{
    struct Row
    {
        std::size_t count, alignment;
    };
    for (const Row &row : {Row{0, 64}, Row{1, 64}, Row{65, 64}, Row{1000, 4096}, Row{3, 1 << 21}}) {
        const auto a = orlix::allocateAligned<float>(row.count, row.alignment);
        ASSERT_TRUE(a) << row.count;
        EXPECT_TRUE(alignedTo(a.get(), row.alignment)) << row.count << " at " << row.alignment;
    }
    EXPECT_FALSE(orlix::allocateAligned<double>(SIZE_MAX / 4, 64));

    for (const std::size_t n : {std::size_t(0), std::size_t(1), orlix::LargePageSize - 1,
                                orlix::LargePageSize, 3 * orlix::LargePageSize + 5}) {
        auto a = orlix::allocateLargePages<std::uint8_t>(n);
        ASSERT_TRUE(a) << n;
        if (n >= orlix::LargePageSize) {
            EXPECT_TRUE(alignedTo(a.get(), orlix::LargePageSize)) << n;
        }
        if (n)
            a[n - 1] = 1; // the whole buffer is there (the sanitizer build checks)
    }
    EXPECT_THROW(orlix::allocateLargePages<std::int32_t>(SIZE_MAX / 2), std::bad_alloc);
}

} // namespace
