#pragma once

#include <cstdint>

namespace zo::kesk {

// A request to a deck streamer to load blocks around a position.
struct StreamReadRequest {
    // The kinds of read request; a timed request is served first and counted
    // apart so the caller can see in the status when it has been served.
    enum Kind : int32_t { kTimed = 1, kPrefetch = 3, kPinned = 4, kRead = 5 };

    uint32_t wave = 0;
    // Frame position on the time axis of the rate (44100 Hz).
    int64_t position = 0;
    // 1.0 reads the file as it is; any other rate reads it stretched (key lock).
    float rate = 1.0f;
    // Opaque, read back through the status once a timed request is served.
    int32_t tag = 0;
    int32_t kind = kRead;
    // A second position to load around; 0 for none (carried as 32 bits).
    int64_t secondPosition = 0;
};

// What a deck streamer reports of its requests.
struct StreamStatus {
    bool readsOutstanding = false;
    // Rate and tag of the last timed request served.
    float rate = 0.0f;
    int32_t tag = 0;
};

} // namespace zo::kesk
