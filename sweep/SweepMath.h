#pragma once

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
