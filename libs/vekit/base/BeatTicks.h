#pragma once

#include <cstdint>

namespace zo::vekit {

// Musical time throughout the application: positions, loop lengths and grids
// count ticks, 4096 to a beat and four beats to a bar.
constexpr int64_t kTicksPerBeat = 4096;
constexpr int64_t kTicksPerBar = 4 * kTicksPerBeat;

} // namespace zo::vekit
