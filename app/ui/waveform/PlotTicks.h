#pragma once

#include <cstdint>

namespace zo::kesk {

// A bar of the plots' grid in musical ticks: four beats of 4096.
inline constexpr int64_t kTicksPerBar = 16384;

} // namespace zo::kesk
