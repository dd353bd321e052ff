#pragma once

#include <cstdint>

namespace zo::kesk {

// The fader level of each of the four tracks as the mixer last set it, with
// a counter that changes on every update so readers can see a change.
struct TrackFaderLevels {
    int32_t changeCounter = 0;
    float level[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    bool flags[4] = { true, true, true, true };

    // Tracks 0..3; others are ignored.
    void Set(uint32_t track, float value)
    {
        if (track > 3)
            return;
        level[track] = value;
        ++changeCounter;
    }
};

} // namespace zo::kesk
