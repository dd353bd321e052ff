#pragma once

#include <cstdint>

namespace zo::kesk {

// Q15 gain (32767 = unity) that glides to its target at 128 per sample, so a
// change of the whole range takes 256 samples. The first target after a reset
// applies at once. Used for a voice's amp envelope and for every effect's
// dry/wet and on/off fades. Process is safe on the audio thread.
class GainSmoother {
public:
    int16_t current = 0;
    int16_t target = 0;
    bool first = true;

    void Reset();
    bool IsSilent() const { return current == 0 && target == 0; }
    // x 0..1 (limited).
    void SetTarget(float x);
    // Applies the gain to both channels, n samples each, in place.
    void Process(int32_t* left, int32_t* right, int32_t n);
};

} // namespace zo::kesk
