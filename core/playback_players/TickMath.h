#pragma once

#include <cstdint>

#include "core/playback_players/PlayerUnits.h"
#include "vekit/base/BeatTicks.h"

// Arithmetic shared by the deck and clip players. Ticks: 4096 per beat,
// 16384 per bar. Rounding "half up" adds 0.5 and truncates toward zero, the
// one rounding the players use for every conversion.
namespace zo::kesk::tick_math {

using zo::vekit::kTicksPerBar;
using zo::vekit::kTicksPerBeat;
constexpr int64_t kMinLoopTicks = 128; // 1/32 beat
constexpr int64_t kMaxLoopTicks = 131072; // 32 beats
constexpr double kSampleRate = 44100.0;
constexpr double kTimeUnitsPerSecond = 1e7; // track time: 100-ns units

// x + 0.5 truncated toward zero; 0 for NaN, saturated outside int64.
int64_t roundHalf(double x);
// Truncated toward zero; 0 for NaN, saturated outside int64.
int64_t truncate(double x);
// Division and remainder rounding toward minus infinity (step > 0).
int64_t floorDiv(int64_t value, int64_t step);
int64_t floorMod(int64_t value, int64_t step);
// The nearest multiple of step (step > 0), ties going up; the value itself
// for step <= 0.
int64_t nearestMultiple(int64_t value, int64_t step);
// The multiple of step at or below the value; at or above it (the value
// itself on the grid).
int64_t multipleAtOrBelow(int64_t value, int64_t step);
int64_t multipleAtOrAbove(int64_t value, int64_t step);
// The same for a count of one of the players' units: the remainder is a
// plain count (ticks into a bar are the same on either clock), the
// multiples are in the unit.
template <typename Unit> int64_t floorMod(PlayerCount<Unit> value, int64_t step)
{
    return floorMod(value.value, step);
}
template <typename Unit> PlayerCount<Unit> nearestMultiple(PlayerCount<Unit> value, int64_t step)
{
    return nearestMultiple(value.value, step);
}
template <typename Unit> PlayerCount<Unit> multipleAtOrBelow(PlayerCount<Unit> value, int64_t step)
{
    return multipleAtOrBelow(value.value, step);
}
template <typename Unit> PlayerCount<Unit> multipleAtOrAbove(PlayerCount<Unit> value, int64_t step)
{
    return multipleAtOrAbove(value.value, step);
}
// Loop lengths computed anywhere stay within 128..131072 ticks (NaN -> 128).
int64_t clampLoopLength(double ticks);
// Ticks that `samples` take at bpm, and back; 0 when bpm is not positive.
int64_t samplesToTicks(double samples, double bpm);
int64_t ticksToSamples(double ticks, double bpm);

// A position after loop end moves back by the smallest whole number of loop
// lengths not less than its distance past the end (a position at the end
// stays); one before loop start moves forward onto or past it. Unchanged for
// a loop length <= 0.
ClipTicks wrapIntoLoop(ClipTicks position, ClipTicks loopIn, ClipTicks loopOut);
// The same, answering whether the position (clip ticks) changed (a position
// equal to loop start counts as changed).
bool wrapIntoLoopChanged(int64_t& position, ClipTicks loopIn, ClipTicks loopOut);
// Loop length of a loop set from two times, snapped to 1, 2, 4, 8 or 16 beats.
int64_t snapLoopLength(int64_t ticks);
// The power of two of 128..131072 nearest (by the table) to a length.
int64_t powerOfTwoLoopLength(int64_t ticks);
// The position moved to the master's bar phase at the master tick, by at
// most half a bar.
ClipTicks phaseKeepingPlacement(ClipTicks position, MasterTicks masterTick);

// Where a synced deck starts when play is pressed at a master tick with a
// stored position: jump forward by less than a beat, or wait for the
// master's next matching bar phase.
struct SyncStart {
    MasterTicks tick = 0;
    ClipTicks position = 0;
};
SyncStart alignSyncStart(MasterTicks pressedTick, ClipTicks storedPosition);

} // namespace zo::kesk::tick_math
