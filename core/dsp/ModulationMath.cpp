/*
 * Turns knob positions into times and pitch, and times back into knob positions, by straight lines
 * between table points. Out-of-range values and NaN are dealt with before a table is read. The
 * functions keep no state, so they can be called in any order.
 */
#include "core/dsp/ModulationMath.h"

#include <algorithm>
#include <cmath>

namespace zo::kesk {

namespace {

// Milliseconds per 1/128 of the knob.
constexpr int kTimeTableSize = 128;
constexpr float kTimeTableMs[kTimeTableSize] = { 0, 0, 0, 0.003, 0.009, 0.024, 0.049, 0.092, 0.157, 0.252, 0.384, 0.562,
    0.797, 1.097, 1.476, 1.946, 2.519, 3.21, 4.035, 5.009, 6.15, 7.475, 9.004, 10.757, 12.753, 15.015, 17.566, 20.428,
    23.627, 27.187, 31.136, 35.5, 40.307, 45.586, 51.368, 57.684, 64.564, 72.043, 80.152, 88.929, 98.406, 108.62,
    119.61, 131.41, 144.07, 157.62, 172.11, 187.57, 204.05, 221.59, 240.25, 260.05, 281.05, 303.31, 326.85, 351.75,
    378.03, 405.77, 435, 465.79, 498.18, 532.23, 568, 605.54, 644.91, 686.18, 729.39, 774.61, 821.9, 871.32, 922.94,
    976.82, 1033, 1091.6, 1152.6, 1216.2, 1282.4, 1351.2, 1422.8, 1497.2, 1574.5, 1654.7, 1737.9, 1824.3, 1913.8,
    2006.6, 2102.7, 2202.2, 2305.2, 2411.8, 2522, 2636, 2753.8, 2875.5, 3001.2, 3130.9, 3264.9, 3403, 3545.5, 3692.5,
    3844, 4000, 4160.8, 4326.4, 4496.9, 4672.4, 4852.9, 5038.7, 5229.7, 5426.1, 5628, 5835.4, 6048.6, 6267.5, 6492.3,
    6723.2, 6960.1, 7203.2, 7452.6, 7708.5, 7970.9, 8239.9, 8515.7, 8798.4, 9088, 9384.8, 9688.7, 10000 };

// (knob, cents) break points of the pitch curve.
constexpr int kPitchPoints = 10;
constexpr float kPitchKnob[kPitchPoints] = { 0, 0.014, 0.046, 0.092, 0.171, 0.297, 0.523, 0.8, 0.924, 1 };
constexpr float kPitchCents[kPitchPoints] = { 0, 1, 4, 10, 20, 40, 100, 300, 600, 1200 };

} // namespace

float normalizeToRange(float v, float min, float max)
{
    if (max == min)
        return 0.0f;
    return std::clamp((v - min) / (max - min), 0.0f, 1.0f);
}

float lerp(float t, float a, float b)
{
    return a + (b - a) * t;
}

float lerpBipolar(float t, float a, float b)
{
    return a + (b - a) * (t + 1.0f) / 2.0f;
}

// Works on base-2 logarithms, so a and b must be above 0: halfway from 100 to 400 is 200, not 250.
float interpolateLog(float t, float a, float b)
{
    const float la = std::log2(a);
    return std::exp2(la + t * (std::log2(b) - la));
}

float knobToSeconds(float knob)
{
    // The negated test also catches NaN, which has no valid table index.
    if (!(knob > 0.0f))
        return 0.0f;
    if (knob >= 1.0f)
        return 10.0f;
    const float scaled = knob * kTimeTableSize;
    const int i = static_cast<int>(scaled);
    const float u = scaled - static_cast<float>(i);
    // Knob 0.5 lands on entry 64, 644.91 ms. From 127/128 on, both ends are the last entry, so the
    // time stays at 10 s.
    const float ms = (1.0f - u) * kTimeTableMs[i] + u * kTimeTableMs[std::min(i + 1, kTimeTableSize - 1)];
    return ms / 1000.0f;
}

float secondsToKnob(float seconds)
{
    const float ms = seconds * 1000.0f;
    if (!(ms > 0.0f))
        return 0.0f;
    if (ms >= 10000.0f)
        return 1.0f;
    for (int i = 0; i < kTimeTableSize - 1; ++i) {
        const float low = kTimeTableMs[i];
        const float high = kTimeTableMs[i + 1];
        // The table never falls, so at most one interval holds ms: 500 ms lies between entries 60
        // and 61 and gives about 0.469.
        if (low <= ms && ms < high && high != low)
            return (static_cast<float>(i) + (ms - low) / (high - low)) / kTimeTableSize;
    }
    return 0.0f;
}

float pitchCurve(float x)
{
    const float y = std::fabs(x);
    if (!(y <= 1.0f))
        return 0.0f;
    float cents = kPitchCents[kPitchPoints - 1];
    for (int i = 0; i < kPitchPoints - 1; ++i) {
        if (y <= kPitchKnob[i + 1]) {
            // For x = 0.4, between 0.297 and 0.523, u is about 0.456, which gives 40 + 0.456 * 60,
            // about 67 cents.
            const float u = (y - kPitchKnob[i]) / (kPitchKnob[i + 1] - kPitchKnob[i]);
            cents = kPitchCents[i] + u * (kPitchCents[i + 1] - kPitchCents[i]);
            break;
        }
    }
    return x < 0.0f ? -cents : cents;
}

float centsToRatio(float cents)
{
    return std::exp2(cents / 1200.0f);
}

} // namespace zo::kesk
