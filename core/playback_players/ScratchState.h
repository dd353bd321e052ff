#pragma once

#include <cstdint>

#include "core/audio/engine/BeatClock.h"
#include "core/playback_players/PlayerUnits.h"

namespace zo::kesk {

// One touch or jog step of a scratch, as the session manager hands it to
// DeckPlayer::Scratch.
struct ScratchState {
    const BeatClock* master = nullptr; // borrowed
    TrackTime targetTime = 0;
    uint8_t release = 0;
    MasterTicks tick = 0;
    int32_t jump = 0; // 0 none, 1 or -1 two beats, any other value four beats
    uint8_t snapToHalfBeats = 0;
    uint8_t startDrift = 0;
    uint8_t voiceFlag = 0; // passed to the scratch voice: follow the jog
};

} // namespace zo::kesk
