#pragma once

#include <cstdint>

namespace zo::kesk {

class EfxBase;

enum AudioTrackMessageKind : uint32_t {
    kTrackMsgInsertEffect = 2,
    kTrackMsgRemoveEffect = 3,
    kTrackMsgRemoveAllEffects = 4,
    kTrackMsgSetBeatGrid = 5,
};

// One record of a track's message queues. Every poster writes all fields:
// these defaults, then the kind's own fields.
struct AudioTrackMessage {
    uint32_t kind = 0;
    EfxBase* effect = nullptr; // insert
    EfxBase* retiredEffect = nullptr; // remove, on the outbound queue
    int32_t slotIndex = -1; // insert
    int32_t effectId = 0; // remove
    int64_t gridOrigin = 0; // set beat grid: engine sample of a bar start
    double samplesPerBar = 0.0; // set beat grid
};

} // namespace zo::kesk
