#pragma once

#include <cstdint>

namespace zo::kesk {

// A deck player's plain state as a saved set keeps it. Loop points are in
// ticks (4096 per beat).
struct SnapshotDeckState {
    int32_t deckPosition = 0; // 0 deck A, 1 deck B
    int32_t uiType = 0; // clip mode
    uint8_t sync = 1;
    uint8_t looping = 0;
    uint8_t driftMode = 0;
    uint8_t slicerMode = 0; // not stored in the set file
    uint8_t keyLock = 1;
    uint8_t effectSnapshotPresent = 0;
    int64_t loopIn = 0;
    int64_t loopOut = 32768; // 8 beats
};

} // namespace zo::kesk
