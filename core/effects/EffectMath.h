#pragma once

#include <cmath>
#include <cstdint>

#include "core/dsp/DspPrimitives.h"
#include "core/dsp/GainSmoother.h"

// Small numeric helpers shared by the effect classes. All are safe on the
// audio thread.
namespace zo::kesk {

// Truncates toward zero and keeps the result inside the int64 range; NaN
// gives 0 (a plain cast of an out-of-range double is undefined).
inline int64_t truncateToInt64(double x)
{
    if (!(x == x))
        return 0;
    if (x >= 9.2e18)
        return INT64_MAX;
    if (x <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(x);
}

// Nearest integer, halves away from zero, kept inside the int32 range.
inline int32_t roundHalfAway(double x)
{
    if (!(x == x))
        return 0;
    const double r = x < 0.0 ? std::ceil(x - 0.5) : std::floor(x + 0.5);
    if (r >= 2147483647.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(r);
}

// A float sample (1.0 = full scale) to 8.24, truncated toward zero and
// saturated; NaN gives 0.
inline int32_t floatToFixed24(float x)
{
    const double v = static_cast<double>(x) * 16777216.0;
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline float fixedToFloat24(int32_t x)
{
    return static_cast<float>(x) * (1.0f / 16777216.0f);
}

// The one-pole smoother used by the float effects for knobs and mixes:
// current = 0.01 target + 0.99 current, with a flag while it moves.
struct OnePoleSmoother {
    float current = 0.0f;
    float target = 0.0f;
    bool changing = false;
    float keep = 0.99f;
    float take = 0.01f;

    void SetTarget(float x)
    {
        target = x;
        changing = true;
    }
    // One step; clears the flag once the target is reached. A step that no
    // longer moves in float (a step below the target, or the smallest
    // denormal) lands on the target, so the glide always ends.
    float Step()
    {
        if (current != target) {
            const float next = take * target + keep * current;
            current = next == current ? target : next;
        } else {
            changing = false;
        }
        return current;
    }
};

// 4-point cubic Hermite read with Catmull-Rom tangents of a ring of size
// floats at position pos (the grain effects' read): i = round(pos - 0.5),
// t = pos - i, samples at i - 1 .. i + 2 wrapped into the ring.
inline float readHermite(const float* ring, int64_t size, float pos)
{
    const int64_t i = roundHalfAway(static_cast<double>(pos) - 0.5);
    const float t = pos - static_cast<float>(i);
    auto at = [ring, size](int64_t k) {
        k %= size;
        return ring[k < 0 ? k + size : k];
    };
    const float ym1 = at(i - 1), y0 = at(i), y1 = at(i + 1), y2 = at(i + 2);
    const float m0 = (y1 - ym1) * 0.5f;
    const float h = y0 - y1;
    const float e = h + m0;
    const float f = h + e + (y2 - y0) * 0.5f;
    return y0 + t * (m0 + t * (t * f - (e + f)));
}

// The last step of most effects: the dry buffers through the dry smoother,
// the wet ones through the wet smoother, then wet added to dry, n frames.
inline void mixDryWet(
    GainSmoother& dry, GainSmoother& wet, int32_t* left, int32_t* right, int32_t* wetLeft, int32_t* wetRight, int n)
{
    dry.Process(left, right, n);
    wet.Process(wetLeft, wetRight, n);
    addSamples(wetLeft, n, left);
    addSamples(wetRight, n, right);
}

// Most effects process scratch copies of at most this many frames.
constexpr int64_t kEffectMaxFrames = 4096;

} // namespace zo::kesk
