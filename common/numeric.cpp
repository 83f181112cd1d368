#include "common/numeric.h"

#include "platform/base/rounding.h"

#include <cmath>
#include <limits>

std::int64_t Round(double value)
{
    if (std::isnan(value))
        return 0;
    const double r = orlix::nearestEven(value);
    // 2^63 is the first double outside the range; the lowest value is exact.
    if (r >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (r <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c)
{
    if (c == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const std::uint64_t p =
        product < 0 ? 0 - static_cast<std::uint64_t>(product) : static_cast<std::uint64_t>(product);
    const std::uint64_t d = c < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(c))
                                  : static_cast<std::uint64_t>(c);
    // |product| <= 2^62 and d <= 2^31, so 2p + d cannot overflow.
    const std::uint64_t q = (2 * p + d) / (2 * d);
    if (negative ? q > 0x80000000ull : q > 0x7FFFFFFFull)
        return -1;
    const auto magnitude = static_cast<std::int64_t>(q);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}
