/*
 * Keeps a sample counter, phase, that runs through period, and computes the waveform from their
 * ratio on request. Advance moves the counter; the other calls change the period or place the
 * phase.
 */
#include "core/dsp/SynthLfo.h"

#include <cmath>
#include <numbers>

#include "core/dsp/ModulationMath.h"

namespace zo::kesk {

namespace {

int64_t scalePhase(int64_t phase, int64_t newPeriod, int64_t oldPeriod)
{
    if (oldPeriod == 0)
        return 0;
    return static_cast<int64_t>(static_cast<double>(newPeriod) * static_cast<double>(phase) / oldPeriod);
}

} // namespace

void SynthLfo::Restart()
{
    phase = startPhase;
}

void SynthLfo::ResetPeriod(int64_t samples)
{
    period = basePeriod = samples;
}

void SynthLfo::SetPeriod(int64_t samples)
{
    // Rescaling needs the old period, so it comes before the assignment.
    phase = scalePhase(phase, samples, period);
    period = basePeriod = samples;
}

void SynthLfo::SetPhase(float fraction)
{
    // The fraction is of the current period, so the period has to be set first.
    phase = startPhase = static_cast<int64_t>(period * fraction);
}

void SynthLfo::SyncToTime(int64_t t, int64_t bar)
{
    if (bar != 0 && period != 0)
        phase = (t % bar) % period;
}

// Audio thread.
void SynthLfo::ModulateRate(float x)
{
    if (x == 0.0f)
        return;
    const float factor = x > 0.0f ? lerp(x, 1.0f, 0.25f) : lerp(-x, 1.0f, 2.0f);
    const int64_t newPeriod = static_cast<int64_t>(factor * static_cast<float>(basePeriod));
    // The new period derives from basePeriod, so repeated calls do not compound. At x = 1 a base
    // of 4000 becomes 1000, and phase 2000 of 4000 becomes 500.
    phase = scalePhase(phase, newPeriod, period);
    period = newPeriod;
}

// Audio thread.
float SynthLfo::GetValue() const
{
    if (period == 0)
        return 1.0f;
    if (shape < 1 || shape > 6)
        return 0.0f;
    const double x = static_cast<double>(phase) / static_cast<double>(period);
    constexpr double twoPi = 2.0 * std::numbers::pi;
    switch (shape) {
    case 1:
        return static_cast<float>(std::sin(twoPi * x));
    case 2:
        return static_cast<float>(std::cos(twoPi * x));
    case 3:
        return x < 0.5 ? -1.0f : 1.0f;
    case 4:
        // The triangle starts at 0, peaks at 1 after a quarter and reaches -1 at three quarters.
        if (x < 0.25)
            return static_cast<float>(4.0 * x);
        if (x < 0.75)
            return static_cast<float>(1.0 - 4.0 * (x - 0.25));
        return static_cast<float>(4.0 * (x - 0.75) - 1.0);
    case 5:
        return static_cast<float>(1.0 - x);
    default:
        return static_cast<float>(x);
    }
}

// Audio thread.
void SynthLfo::Advance(int64_t samples)
{
    phase += samples;
    // The modulo handles blocks longer than a period; a zero period skips it, avoiding division by
    // zero.
    if (period != 0 && phase >= period)
        phase %= period;
}

} // namespace zo::kesk
