/*
 * Turns doubles, samples and ticks into one another and puts positions and lengths on beats, bars
 * and loops. The functions keep no state, so calls need no order. Doubles become integers through
 * truncate, and the multiples rest on floorDiv, which keeps the grid even across zero.
 * alignSyncStart builds its choice between starting at once and waiting on those multiples.
 */
#include "core/playback_players/TickMath.h"

#include <algorithm>
#include <cmath>

#include "vekit/base/SaturatingCast.h"

namespace zo::kesk::tick_math {

int64_t truncate(double x)
{
    return zo::vekit::saturateToInt64(x);
}

int64_t roundHalf(double x)
{
    return truncate(x + 0.5);
}

int64_t floorDiv(int64_t value, int64_t step)
{
    const int64_t quotient = value / step;
    // Integer division truncates toward zero, so a negative value with a remainder needs one less:
    // -1 / 4096 gives 0, corrected to -1.
    return (value % step != 0 && value < 0) ? quotient - 1 : quotient;
}

int64_t floorMod(int64_t value, int64_t step)
{
    const int64_t remainder = value % step;
    return remainder < 0 ? remainder + step : remainder;
}

int64_t nearestMultiple(int64_t value, int64_t step)
{
    if (step <= 0)
        return value;
    return floorDiv(value + step / 2, step) * step;
}

int64_t multipleAtOrBelow(int64_t value, int64_t step)
{
    return step <= 0 ? value : floorDiv(value, step) * step;
}

int64_t multipleAtOrAbove(int64_t value, int64_t step)
{
    // Negating before and after turns the floor into a ceiling: 1 with step 4096 gives -(-1) *
    // 4096 = 4096.
    return step <= 0 ? value : -floorDiv(-value, step) * step;
}

int64_t clampLoopLength(double ticks)
{
    if (std::isnan(ticks))
        return kMinLoopTicks;
    return std::clamp(truncate(ticks), kMinLoopTicks, kMaxLoopTicks);
}

int64_t samplesToTicks(double samples, double bpm)
{
    // Written as a negation so that a NaN bpm returns 0 too; bpm <= 0.0 would let it through.
    if (!(bpm > 0.0))
        return 0;
    return truncate(samples / kSampleRate * bpm / 60.0 * kTicksPerBeat);
}

int64_t ticksToSamples(double ticks, double bpm)
{
    if (!(bpm > 0.0))
        return 0;
    return truncate(ticks / kTicksPerBeat * 60.0 / bpm * kSampleRate);
}

ClipTicks wrapIntoLoop(ClipTicks position, ClipTicks loopIn, ClipTicks loopOut)
{
    wrapIntoLoopChanged(position.value, loopIn, loopOut);
    return position;
}

bool wrapIntoLoopChanged(int64_t& positionTicks, ClipTicks loopIn, ClipTicks loopOut)
{
    const ClipTicks length = loopOut - loopIn;
    if (length <= 0)
        return false;
    ClipTicks position = positionTicks;
    // Adding length - 1 rounds the number of loops up. In a loop 0..4096, 4097 goes to 1 but 8192
    // to 4096, the end and not the start; -1 goes to 4095.
    if (position > loopOut)
        position -= length * ((position - loopOut + length - 1) / length);
    else if (position < loopIn)
        position += length * ((loopIn - position + length - 1) / length);
    const bool changed = position.value != positionTicks || position == loopIn;
    positionTicks = position.value;
    return changed;
}

int64_t snapLoopLength(int64_t ticks)
{
    if (ticks <= 3685)
        return 4096;
    if (ticks <= 10239)
        return 8192;
    if (ticks <= 20479)
        return 16384;
    if (ticks <= 49151)
        return 32768;
    return 65536;
}

int64_t powerOfTwoLoopLength(int64_t ticks)
{
    // Each power of two p takes the lengths below 1.5 p.
    for (int64_t length = kMinLoopTicks; length < kMaxLoopTicks; length *= 2) {
        if (ticks < length + length / 2)
            return length;
    }
    return kMaxLoopTicks;
}

ClipTicks phaseKeepingPlacement(ClipTicks position, MasterTicks masterTick)
{
    // Both phases are ticks into a bar, the same count on either clock.
    const int64_t masterPhase = masterTick.value % kTicksPerBar;
    const int64_t positionPhase = position.value % kTicksPerBar;
    ClipTicks placed = position - positionPhase + masterPhase;
    // Takes the shorter way round the bar: position 17384 (phase 1000) at master phase 15000 is
    // first placed at 31384, then a bar back at 15000.
    if (positionPhase < masterPhase && masterPhase - positionPhase >= kTicksPerBar / 2)
        placed -= kTicksPerBar;
    else if (positionPhase >= masterPhase && positionPhase - masterPhase >= kTicksPerBar / 2)
        placed += kTicksPerBar;
    return placed;
}

SyncStart alignSyncStart(MasterTicks pressedTick, ClipTicks storedPosition)
{
    const int64_t masterPhase = (pressedTick - nearestMultiple(pressedTick, kTicksPerBar)).value;
    const ClipTicks nearestBar = nearestMultiple(storedPosition, kTicksPerBar);
    const ClipTicks barStart = storedPosition < nearestBar ? nearestBar - kTicksPerBar : nearestBar;
    // The phase is signed, -8192 to 8191; adding a bar to a negative one keeps the target inside
    // the stored position's bar.
    const ClipTicks target = barStart + masterPhase + (masterPhase < 0 ? kTicksPerBar : 0);
    const int64_t ahead = (target - storedPosition).value;
    if (ahead >= 0 && ahead <= kTicksPerBeat - 1)
        return { pressedTick, target };
    // Waits until the master reaches the stored phase. Pressed at 17000 with 20000 stored, the
    // target 17000 is 3000 behind, so the wait ends at 20000; tick and position both round to
    // 20480, on the beat.
    const MasterTicks waitTick = ahead < 0 ? pressedTick - ahead : pressedTick - ahead + kTicksPerBar;
    return { nearestMultiple(waitTick, kTicksPerBeat), nearestMultiple(storedPosition, kTicksPerBeat) };
}

} // namespace zo::kesk::tick_math
