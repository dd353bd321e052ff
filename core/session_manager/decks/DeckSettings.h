#pragma once

#include <cstdint>

class ControllerFeatures;

namespace zo::kesk {

class BeatClock;

// The session-wide values handed by reference to every deck-controller call.
struct DeckSettings {
    // Set when a session is restored (with the features pointer); null before.
    const BeatClock* masterClock = nullptr;
    // Refreshed before each deck controller runs; ticks, 4096 per beat.
    int64_t masterTick = 0;
    int64_t defaultBeatQuantize = 0; // ticks
    bool slicerQuantized = false;
    int hotCueCount = 8;
    const ControllerFeatures* features = nullptr;
};

} // namespace zo::kesk
