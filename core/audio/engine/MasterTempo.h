#pragma once

#include <cstdint>

namespace zo::kesk {

// The session's current master tempo and what set it.
struct MasterTempo {
    float bpm = 0.0f; // 0 = no master tempo
    int64_t sample = 0; // engine sample at which it was set
    int32_t source = 0; // caller's code of what set it

    void Set(int64_t atSample, int32_t bySource, float newBpm)
    {
        sample = atSample;
        source = bySource;
        bpm = newBpm;
    }
    float GetBpm() const { return bpm; }
    // Sample and source keep their values.
    void Clear() { bpm = 0.0f; }
};

} // namespace zo::kesk
