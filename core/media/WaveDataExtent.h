#pragma once

#include <cstdint>
#include <string>

namespace zo::kesk {

// The audio a RIFF/WAVE file's header states and the part of it the file
// really holds: a copy or a recording cut short keeps its header's sizes
// while its data ends early. Reads the header's chunks only.
struct WaveDataExtent {
    int32_t sampleRate = 0; // Hz
    int32_t bytesPerFrame = 0; // the format's block alignment
    int64_t statedFrames = 0; // as the data chunk's size states them
    int64_t heldFrames = 0; // whole frames present in the file

    bool isCutShort() const { return heldFrames < statedFrames; }
    double heldSeconds() const { return sampleRate > 0 ? static_cast<double>(heldFrames) / sampleRate : 0.0; }
    double statedSeconds() const { return sampleRate > 0 ? static_cast<double>(statedFrames) / sampleRate : 0.0; }

    // False for a file that is not RIFF/WAVE, has no usable "fmt " chunk
    // before its "data" chunk, or cannot be read.
    static bool read(const std::string& path, WaveDataExtent& extent);
};

} // namespace zo::kesk
