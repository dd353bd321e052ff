#pragma once

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/audio/stream/WaveFile.h"
#include "tests/support/WaitUntil.h"

// Files and waits shared by the stream engine's tests.
namespace stream_test {

// Stereo 16-bit: left i * 3 - 20000 (wrapping), right its negation.
inline std::vector<int16_t> rampFrames(int64_t frames)
{
    std::vector<int16_t> s(static_cast<size_t>(frames) * 2);
    for (int64_t i = 0; i < frames; ++i) {
        const auto v = static_cast<int16_t>(static_cast<uint16_t>(i * 3 - 20000));
        s[static_cast<size_t>(i) * 2] = v;
        s[static_cast<size_t>(i) * 2 + 1] = static_cast<int16_t>(~v);
    }
    return s;
}

// A 1 kHz stereo sine of amplitude 16000.
inline std::vector<int16_t> sineFrames(int64_t frames)
{
    std::vector<int16_t> s(static_cast<size_t>(frames) * 2);
    for (int64_t i = 0; i < frames; ++i)
        s[static_cast<size_t>(i) * 2] = s[static_cast<size_t>(i) * 2 + 1]
            = static_cast<int16_t>(std::lround(16000.0 * std::sin(2.0 * M_PI * 1000.0 * i / 44100.0)));
    return s;
}

inline void writeWave(const std::string& path, const std::vector<int16_t>& interleaved, int channels = 2)
{
    zo::kesk::WaveFile file;
    file.Create(zo::vekit::String(path), channels, false);
    file.WriteFrames(interleaved.data(), static_cast<int64_t>(interleaved.size()) / channels);
}

// The shared condition wait, with its generous bound unless a test gives a
// window of its own.
inline bool waitFor(
    const std::function<bool()>& condition, std::chrono::milliseconds limit = testing_support::kGenerousWait)
{
    return testing_support::waitUntil(condition, limit);
}

} // namespace stream_test
