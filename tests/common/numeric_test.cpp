#include "common/numeric.h"
#include "platform/base/rounding.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

TEST(Numeric, RoundHalvesToEven)
{
    struct
    {
        double value;
        std::int64_t expected;
    } cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {0.5, 0},
        {1.5, 2},
        {2.4999999, 2},
        {2.5000001, 3},
        {-0.4, 0},
        {127.44, 127},
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::max()},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::min()},
        {1e300, std::numeric_limits<std::int64_t>::max()},
        {-1e300, std::numeric_limits<std::int64_t>::min()},
        {4503599627370497.0, 4503599627370497},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Round(c.value), c.expected) << c.value;
}

// The shared rounding keeps ties to even and the sign of a zero result
// whatever rounding mode the processor is left in.
TEST(Numeric, NearestEvenIgnoresTheRoundingMode)
{
    const int saved = std::fegetround();
    for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        const double values[] = {2.5, -2.5, 3.5, 0.49999999999999994, -0.5, 2147483646.5, 4503599627370495.5};
        const double expected[] = {2, -2, 4, 0, -0.0, 2147483646, 4503599627370496};
        for (std::size_t i = 0; i < std::size(values); ++i) {
            const double r = orlix::nearestEven(values[i]);
            EXPECT_EQ(r, expected[i]) << mode << " " << values[i];
            EXPECT_EQ(std::signbit(r), std::signbit(expected[i])) << mode << " " << values[i];
        }
        EXPECT_EQ(Round(-3.5), -4) << mode;
    }
    std::fesetround(saved);
}

TEST(Numeric, MulDivRoundsHalvesAwayFromZero)
{
    struct
    {
        std::int32_t a, b, c, expected;
    } cases[] = {
        {153, 1, 2, 77},
        {-153, 1, 2, -77},
        {153, -1, 2, -77},
        {153, 1, -2, -77},
        {-153, -1, -2, -77},
        {151, 1, 2, 76},
        {1023, 255, 2047, 127},
        {5, 0, 3, 0},
        {1, 1, 0, -1},          // zero divisor
        {0x7FFFFFFF, 2, 1, -1}, // overflow
        {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
        {INT32_MIN, 1, 1, INT32_MIN},
        {INT32_MIN, -1, 1, -1}, // 2^31 does not fit
    };
    for (const auto &c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}
