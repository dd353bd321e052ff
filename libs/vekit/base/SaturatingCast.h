#pragma once

#include <cmath>
#include <cstdint>

namespace zo::vekit {

// x truncated toward zero, kept within the int64 range; NaN gives 0. A plain
// cast of an out-of-range double is undefined behaviour.
inline int64_t saturateToInt64(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 9.2233720368547758e18)
        return INT64_MAX;
    if (x <= -9.2233720368547758e18)
        return INT64_MIN;
    return static_cast<int64_t>(x);
}

} // namespace zo::vekit
