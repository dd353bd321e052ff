/*
 * Designs a biquad from two knobs and runs it on fixed-point samples. Set computes the
 * coefficients in double and stores them as integers; Process applies them and carries the last
 * two inputs and outputs over to the next block, so Set can change the sound between blocks
 * without resetting that history.
 */
#include "core/dsp/SynthFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/dsp/ModulationMath.h"

namespace zo::kesk {

namespace {

constexpr double kFilterSampleRate = 44100.0;
// Above 44100 / 2.01 Hz the design uses the angle of that frequency.
constexpr double kHighestCutoff = 21940.29850746269;
constexpr double kHighestAngle = 3.125962885079467;

int32_t toFixed824(double x)
{
    return static_cast<int32_t>(x * 16777216.0);
}

} // namespace

void SynthFilter::Clear()
{
    x1 = x2 = y1 = y2 = 0;
    cutoff = 0.0f;
    designed = false;
}

void SynthFilter::Set(int32_t type, float cutoffKnob, float resonanceKnob)
{
    const double q = interpolateLog(resonanceKnob, 0.5f, 100.0f);
    float frequency = interpolateLog(cutoffKnob, 20.0f, 20000.0f);
    // The first Set after Clear takes the knob's frequency directly. Later ones stay within an
    // octave of the last: from 1000 Hz, 500 to 2000 Hz.
    if (designed)
        frequency = std::clamp(frequency, cutoff / 2.0f, cutoff * 2.0f);
    cutoff = frequency;
    designed = true;

    const double w
        = frequency > kHighestCutoff ? kHighestAngle : 2.0 * std::numbers::pi * frequency / kFilterSampleRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    double nb0 = 0, nb1 = 0, nb2 = 0, na1 = 0, na2 = 0;
    const double a0 = 1.0 + alpha;
    switch (type) {
    case LowPass:
        nb0 = nb2 = (1.0 - c) / 2.0;
        nb1 = 1.0 - c;
        break;
    case HighPass:
        nb0 = nb2 = (1.0 + c) / 2.0;
        nb1 = -(1.0 + c);
        break;
    case BandPass:
        nb0 = alpha;
        nb2 = -alpha;
        break;
    default:
        // With all coefficients zero, Process writes zeros but still records its input in x1 and
        // x2.
        b0 = b1 = b2 = a1 = a2 = 0;
        return;
    }
    na1 = -2.0 * c;
    na2 = 1.0 - alpha;
    b0 = toFixed824(nb0 / a0);
    b1 = toFixed824(nb1 / a0);
    b2 = toFixed824(nb2 / a0);
    a1 = toFixed824(na1 / a0);
    a2 = toFixed824(na2 / a0);
}

void SynthFilter::Process(int32_t* buf, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const int32_t x = buf[i];
        const int64_t acc = int64_t(b0) * x + int64_t(b1) * x1 + int64_t(b2) * x2 - int64_t(a1) * y1 - int64_t(a2) * y2;
        // Two 8.24 factors give 48 fraction bits, hence the 64-bit sum; shifting by 24 returns to
        // 8.24.
        const int32_t y = static_cast<int32_t>(acc >> 24);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        buf[i] = y;
    }
}

} // namespace zo::kesk
