#pragma once

#include <cstdint>

// Arithmetic shared by the deck and clip players. Ticks: 4096 per beat,
// 16384 per bar. Rounding "half up" adds 0.5 and truncates toward zero, the
// one rounding the players use for every conversion.
namespace zo::kesk::tick_math {

constexpr int64_t kTicksPerBeat = 4096;
constexpr int64_t kTicksPerBar = 16384;
constexpr int64_t kMinLoopTicks = 128; // 1/32 beat
constexpr int64_t kMaxLoopTicks = 131072; // 32 beats
constexpr double kSampleRate = 44100.0;
constexpr double kTimeUnitsPerSecond = 1e7; // track time: 100-ns units

// x + 0.5 truncated toward zero; 0 for NaN, saturated outside int64.
int64_t roundHalf(double x);
// Truncated toward zero; 0 for NaN, saturated outside int64.
int64_t truncate(double x);
// Division and remainder rounding toward minus infinity (m > 0).
int64_t floorDiv(int64_t v, int64_t m);
int64_t floorMod(int64_t v, int64_t m);
// The nearest multiple of m (m > 0), ties going up; v itself for m <= 0.
int64_t nearestMultiple(int64_t v, int64_t m);
// The multiple of m at or below v; at or above v (v itself on the grid).
int64_t multipleAtOrBelow(int64_t v, int64_t m);
int64_t multipleAtOrAbove(int64_t v, int64_t m);
// Loop lengths computed anywhere stay within 128..131072 ticks (NaN -> 128).
int64_t clampLoopLength(double ticks);
// Ticks that `samples` take at bpm, and back; 0 when bpm is not positive.
int64_t samplesToTicks(double samples, double bpm);
int64_t ticksToSamples(double ticks, double bpm);

// A position after loop end moves back by the smallest whole number of loop
// lengths not less than its distance past the end (a position at the end
// stays); one before loop start moves forward onto or past it. Unchanged for
// a loop length <= 0.
int64_t wrapIntoLoop(int64_t p, int64_t loopIn, int64_t loopOut);
// The same, answering whether the position changed (a position equal to
// loop start counts as changed).
bool wrapIntoLoopChanged(int64_t& p, int64_t loopIn, int64_t loopOut);
// Loop length of a loop set from two times, snapped to 1, 2, 4, 8 or 16 beats.
int64_t snapLoopLength(int64_t ticks);
// The power of two of 128..131072 nearest (by the table) to a length.
int64_t powerOfTwoLoopLength(int64_t ticks);
// Position p moved to the master's bar phase at master tick m, by at most
// half a bar.
int64_t phaseKeepingPlacement(int64_t p, int64_t m);

// Where a synced deck starts when play is pressed at master tick a with the
// stored position o: jump forward by less than a beat, or wait for the
// master's next matching bar phase.
struct SyncStart {
    int64_t tick = 0;
    int64_t position = 0;
};
SyncStart alignSyncStart(int64_t a, int64_t o);

} // namespace zo::kesk::tick_math
