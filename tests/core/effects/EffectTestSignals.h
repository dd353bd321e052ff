#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/effects/EfxBase.h"
#include "tests/support/ToneAnalysis.h"

// Signals, runners and measurements shared by the effect tests.
namespace effect_test {

constexpr double kRate = 44100.0;
constexpr int32_t kFull = 16777216; // 1.0 in 8.24
constexpr double kBar120 = 88200.0; // samples per bar at 120 BPM

// A stereo buffer pair.
struct Stereo {
    std::vector<int32_t> left;
    std::vector<int32_t> right;

    explicit Stereo(size_t frames = 0)
        : left(frames, 0)
        , right(frames, 0)
    {
    }
    size_t size() const { return left.size(); }
};

// A sine of amplitude (1.0 = full scale) at frequency Hz, both channels.
inline Stereo sine(size_t frames, double frequency, double amplitude, double phase = 0.0)
{
    Stereo s(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / kRate + phase);
        // On the 16-bit grid (<< 9), as a decoded track is.
        const int32_t x = static_cast<int32_t>(std::lround(v * 32767.0)) * 512;
        s.left[i] = s.right[i] = x;
    }
    return s;
}

// Deterministic noise on the 16-bit grid.
inline Stereo noise(size_t frames, double amplitude, uint32_t seed = 1)
{
    Stereo s(frames);
    for (size_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double v = amplitude * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
        s.left[i] = static_cast<int32_t>(std::lround(v * 32767.0)) * 512;
        seed = seed * 1664525u + 1013904223u;
        const double w = amplitude * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
        s.right[i] = static_cast<int32_t>(std::lround(w * 32767.0)) * 512;
    }
    return s;
}

// Runs the effect over the whole signal in buffers of block frames,
// starting at engine position start.
inline void run(zo::kesk::EfxBase& effect, Stereo& s, int64_t block = 256, int64_t start = 0)
{
    for (size_t done = 0; done < s.size(); done += static_cast<size_t>(block)) {
        const int64_t n = std::min<int64_t>(block, static_cast<int64_t>(s.size() - done));
        effect.Process(start + static_cast<int64_t>(done), s.left.data() + done, s.right.data() + done, n);
    }
}

// The track's calling order for a parameter message that switches on.
inline void switchOn(zo::kesk::EfxBase& effect, float p1, float p2, float p3 = 0.5f)
{
    effect.UpdateParameters(p1, p2, p3);
    effect.SetEnabled(true);
}

inline double goertzel(const std::vector<int32_t>& x, size_t from, size_t count, double frequency)
{
    return tone_analysis::goertzelPower(x, from, count, frequency);
}

// Peak of |x| over a range, as 1.0 = full scale.
inline double peak(const std::vector<int32_t>& x, size_t from, size_t count)
{
    double m = 0.0;
    for (size_t i = from; i < from + count && i < x.size(); ++i)
        m = std::max(m, std::fabs(static_cast<double>(x[i]) / kFull));
    return m;
}

inline double rms(const std::vector<int32_t>& x, size_t from, size_t count)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = from; i < from + count && i < x.size(); ++i, ++n) {
        const double v = static_cast<double>(x[i]) / kFull;
        sum += v * v;
    }
    return n == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(n));
}

// Largest step between neighbouring samples over a range.
inline double largestStep(const std::vector<int32_t>& x, size_t from, size_t count)
{
    double m = 0.0;
    for (size_t i = std::max<size_t>(from, 1); i < from + count && i < x.size(); ++i)
        m = std::max(m, std::fabs(static_cast<double>(x[i]) - static_cast<double>(x[i - 1])) / kFull);
    return m;
}

} // namespace effect_test
