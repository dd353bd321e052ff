#pragma once

#include <compare>
#include <cstdint>

namespace zo::kesk {

// The players count time in four units that all fit an int64_t and are easy
// to mix up: master ticks (the session's master clock, 4096 a beat), clip
// ticks (a track's own beat grid, 4096 a beat, 0 at its first beat), track
// time (100-ns units from the start of the track) and engine samples (44100
// a second on the engine's running count). Each has its own type: counts of
// one unit add, subtract, compare and scale by plain numbers; counts of two
// units never meet without a named conversion. A plain number converts on
// its own, so callers outside the players still pass raw counts.
template <typename Unit> struct PlayerCount {
    int64_t value = 0;

    constexpr PlayerCount() = default;
    constexpr PlayerCount(int64_t count) // NOLINT(google-explicit-constructor): raw counts from the callers
        : value(count)
    {
    }

    friend constexpr PlayerCount operator+(PlayerCount a, PlayerCount b) { return a.value + b.value; }
    friend constexpr PlayerCount operator-(PlayerCount a, PlayerCount b) { return a.value - b.value; }
    friend constexpr PlayerCount operator-(PlayerCount a) { return -a.value; }
    friend constexpr PlayerCount operator*(PlayerCount a, int64_t factor) { return a.value * factor; }
    friend constexpr PlayerCount operator/(PlayerCount a, int64_t divisor) { return a.value / divisor; }
    friend constexpr PlayerCount operator%(PlayerCount a, int64_t divisor) { return a.value % divisor; }
    // How many times b fits in a, truncated toward zero.
    friend constexpr int64_t operator/(PlayerCount a, PlayerCount b) { return a.value / b.value; }
    friend constexpr PlayerCount operator%(PlayerCount a, PlayerCount b) { return a.value % b.value; }
    constexpr PlayerCount& operator+=(PlayerCount b)
    {
        value += b.value;
        return *this;
    }
    constexpr PlayerCount& operator-=(PlayerCount b)
    {
        value -= b.value;
        return *this;
    }
    friend constexpr bool operator==(PlayerCount a, PlayerCount b) = default;
    friend constexpr auto operator<=>(PlayerCount a, PlayerCount b) = default;
};

struct MasterTickUnit;
struct ClipTickUnit;
struct TrackTimeUnit;
struct EngineSampleUnit;

using MasterTicks = PlayerCount<MasterTickUnit>;
using ClipTicks = PlayerCount<ClipTickUnit>;
using TrackTime = PlayerCount<TrackTimeUnit>; // 100-ns units
using EngineSamples = PlayerCount<EngineSampleUnit>; // at 44100 Hz

} // namespace zo::kesk
