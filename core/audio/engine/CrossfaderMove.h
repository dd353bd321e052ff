#pragma once

#include <algorithm>
#include <cstdint>

namespace zo::kesk {

// A crossfader move the audio thread makes by itself, on the engine's sample
// clock: at `from` until `start`, along a straight line to `to` at `end`, and
// at `to` after it until the move is ended. A hand-over scheduled this way
// sounds on time however late the main thread comes.
struct CrossfaderMove {
    int64_t start = 0; // engine samples
    int64_t end = 0;
    float from = -1.0f; // crossfader positions, -1 (deck A alone) .. 1 (deck B alone)
    float to = 1.0f;
    bool sharp = false; // a side is either off or whole, as the sharp crossfader has it
    bool active = false;

    // The crossfader's position at a sample.
    float positionAt(int64_t sample) const
    {
        if (sample <= start || end <= start)
            return sample < end ? from : to;
        if (sample >= end)
            return to;
        const double progress = static_cast<double>(sample - start) / static_cast<double>(end - start);
        return static_cast<float>(from + (to - from) * progress);
    }
    // The gain of deck A's side (sideA) or deck B's at a crossfader position,
    // as the mixer's crossfader has them.
    float sideGain(float position, bool sideA) const
    {
        const float gain = std::clamp(sideA ? 1.0f - position : 1.0f + position, 0.0f, 1.0f);
        if (sharp)
            return gain < 0.02f ? 0.0f : 1.0f;
        return gain;
    }
};

} // namespace zo::kesk
