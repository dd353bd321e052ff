#pragma once

namespace zo::kesk {

// Track positions count ten million ticks a second.
inline constexpr double kTicksPerSecond = 1e7;

// Two taps closer together than this (seconds) are a double tap.
inline constexpr double kDoubleTapTime = 0.245;

} // namespace zo::kesk
