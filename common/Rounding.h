#pragma once

#include <cmath>

// Every computed real that becomes a sample, level, frequency, table index or frame count is
// rounded to the nearest integer, an exact half going to the even neighbour. Nothing in the
// program leaves the default rounding mode, so adding 1.5 * 2^52 and taking it away again leaves
// exactly that integer: no library call, which matters for the 1.6 million samples of the tables.
inline double RoundHalfEven(double x) {
    constexpr double shift = 6755399441055744.0;
    if (!(std::abs(x) < 0x1p51)) return std::nearbyint(x); // large, infinite or NaN
    return (x + shift) - shift;
}
