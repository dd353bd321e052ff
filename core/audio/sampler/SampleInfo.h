#pragma once

#include <cstdint>

namespace zo::kesk {

// What a sample file says of itself besides its audio; a plain block that is
// copied as a whole. Positions and lengths are frames at the file's rate.
struct SampleInfo {
    static constexpr int32_t kMaxMarkers = 1023;

    int64_t loopStart = 0;
    int64_t loopEnd = 0;
    int64_t markers[kMaxMarkers] = {};
    int32_t markerCount = 0;
    int32_t beatCount = 0;
    int64_t frames = 0;
    int32_t sampleRate = 0;
    int32_t rootNote = 0;
};

} // namespace zo::kesk
