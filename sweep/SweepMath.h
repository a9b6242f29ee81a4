#pragma once

#include "common/Rounding.h"

#include <cmath>
#include <cstdint>
#include <limits>

// A computed step into a 32-bit field. Presets and remote commands may write any step size, so a
// product can leave the 32-bit range or divide by zero; saturate (NaN as 0) instead of an
// undefined conversion.
inline int32_t ToInt32(double x) {
    if (std::isnan(x)) return 0;
    if (x >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (x <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

// A step of W percent (base 100) or per mil (base 1000) of V, never smaller than minimum. The
// step down is the inverse of the step up: from V * (1 + W/base) one step down returns to V.
inline int32_t RelativeStep(bool up, int32_t V, int32_t W, int base, double minimum) {
    const double VW = static_cast<double>(static_cast<int64_t>(V) * W);
    double a = up ? VW / base : VW / (static_cast<double>(W) + base);
    if (a < minimum) a = minimum;
    return ToInt32(RoundHalfEven(up ? V + a : V - a));
}
