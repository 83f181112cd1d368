#pragma once
// Rounding to the nearest whole number, ties to the even one, whatever the
// processor's rounding mode.

#include <cmath>

namespace orlix {

// NaN and infinities come back as they are; a result of zero keeps the sign of x.
inline double nearestEven(double x)
{
    const double lower = std::floor(x);
    const double diff = x - lower; // exact for every finite double
    double r = lower;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(lower, 2.0) != 0))
        r = lower + 1;
    return r == 0 ? std::copysign(0.0, x) : r;
}

} // namespace orlix
