#pragma once

#include <cstdint>

namespace zo::kesk {

// A key and velocity range of an instrument mapped to a sample slot of the
// sampler engine and to the patches with the same patch id.
struct SynthZone {
    // The key at which the sample plays at its own pitch.
    int32_t rootKey = 60;
    // -1 left .. 1 right.
    float pan = 0.0f;
    int32_t keyLow = 0;
    int32_t keyHigh = 127;
    int32_t velocityLow = 0;
    int32_t velocityHigh = 127;
    bool loop = true;
    // dB.
    float gain = 0.0f;
    int32_t patchId = 0;
    // Sample slot of the engine, -1 = none.
    int32_t sampleSlot = -1;
};

} // namespace zo::kesk
