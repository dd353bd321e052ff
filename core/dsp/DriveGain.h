#pragma once

#include <cstdint>

namespace zo::kesk {

// Pre-filter drive of a sampler voice: an 8.24 gain of 1 + 4 x amount whose
// result clips at full scale (+-1.0). Apply is safe on the audio thread.
class DriveGain {
public:
    int32_t gain = 0x1000000;

    void Reset() { gain = 0x1000000; }
    // Amount 0..1.
    void SetAmount(float amount);
    void Apply(int32_t* buf, int64_t n) const;
};

} // namespace zo::kesk
