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

int64_t floorDiv(int64_t v, int64_t m)
{
    const int64_t q = v / m;
    return (v % m != 0 && v < 0) ? q - 1 : q;
}

int64_t floorMod(int64_t v, int64_t m)
{
    const int64_t r = v % m;
    return r < 0 ? r + m : r;
}

int64_t nearestMultiple(int64_t v, int64_t m)
{
    if (m <= 0)
        return v;
    return floorDiv(v + m / 2, m) * m;
}

int64_t multipleAtOrBelow(int64_t v, int64_t m)
{
    return m <= 0 ? v : floorDiv(v, m) * m;
}

int64_t multipleAtOrAbove(int64_t v, int64_t m)
{
    return m <= 0 ? v : -floorDiv(-v, m) * m;
}

int64_t clampLoopLength(double ticks)
{
    if (std::isnan(ticks))
        return kMinLoopTicks;
    return std::clamp(truncate(ticks), kMinLoopTicks, kMaxLoopTicks);
}

int64_t samplesToTicks(double samples, double bpm)
{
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

int64_t wrapIntoLoop(int64_t p, int64_t loopIn, int64_t loopOut)
{
    wrapIntoLoopChanged(p, loopIn, loopOut);
    return p;
}

bool wrapIntoLoopChanged(int64_t& p, int64_t loopIn, int64_t loopOut)
{
    const int64_t length = loopOut - loopIn;
    if (length <= 0)
        return false;
    const int64_t before = p;
    if (p > loopOut)
        p -= (p - loopOut + length - 1) / length * length;
    else if (p < loopIn)
        p += (loopIn - p + length - 1) / length * length;
    return p != before || p == loopIn;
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
    for (int64_t p = kMinLoopTicks; p < kMaxLoopTicks; p *= 2) {
        if (ticks < p + p / 2)
            return p;
    }
    return kMaxLoopTicks;
}

int64_t phaseKeepingPlacement(int64_t p, int64_t m)
{
    const int64_t phaseM = m % kTicksPerBar;
    const int64_t phaseP = p % kTicksPerBar;
    int64_t placed = p - phaseP + phaseM;
    if (phaseP < phaseM && phaseM - phaseP >= kTicksPerBar / 2)
        placed -= kTicksPerBar;
    else if (phaseP >= phaseM && phaseP - phaseM >= kTicksPerBar / 2)
        placed += kTicksPerBar;
    return placed;
}

SyncStart alignSyncStart(int64_t a, int64_t o)
{
    const int64_t phase = a - nearestMultiple(a, kTicksPerBar);
    const int64_t t = nearestMultiple(o, kTicksPerBar);
    const int64_t bar = o < t ? t - kTicksPerBar : t;
    const int64_t target = bar + phase + (phase < 0 ? kTicksPerBar : 0);
    const int64_t w = target - o;
    if (w >= 0 && w <= kTicksPerBeat - 1)
        return { a, target };
    const int64_t waitTick = w < 0 ? a - w : a - w + kTicksPerBar;
    return { nearestMultiple(waitTick, kTicksPerBeat), nearestMultiple(o, kTicksPerBeat) };
}

} // namespace zo::kesk::tick_math
