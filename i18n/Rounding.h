#pragma once

#include <cmath>
#include <cstdint>

// Every computed real that becomes a sample, level, frequency, index or count is rounded to the
// nearest integer, an exact half going to the even neighbour (the default floating-point mode).
inline int64_t RoundHalfEven(double x) {
    return static_cast<int64_t>(std::nearbyint(x));
}
