#pragma once

#include <cstdint>

namespace zo::kesk {

// One note a clip player schedules: a beat of the track, or a piece of a
// slice. Ticks are 4096 per beat; samples are at 44100 Hz.
struct BeatNote {
    int64_t tick = 0; // clip tick where the note starts, relative to the pass anchor
    uint8_t spare[2] = {};
    uint8_t key = 1; // the instrument patch that plays it, 1..10
    uint8_t velocity = 127;
    int64_t length = 0; // ticks; 0 = use the duration
    int64_t spare2 = 0;
    int64_t duration = 0; // samples at the tempo of scheduling: the note's slot
    int32_t spare3 = 0;
    int32_t tag = 0; // passed through to the sampler
    int64_t sourceStart = 0; // source samples
    int64_t sliceBase = 0; // source samples; 0 = use the source start
    int64_t sliceSourceLength = 0; // source samples
    float rateFactor = 1.0f;
    int64_t sourceTick = 0; // slices only
};

} // namespace zo::kesk
