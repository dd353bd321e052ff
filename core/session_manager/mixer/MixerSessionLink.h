#pragma once

#include <cstdint>

#include "vekit/base/String.h"

class Command;
class ControlState;
class ControllerFeatures;

namespace zo::kesk {

// What the mixer and routing components ask of the session's other
// concerns: the controllers' state mirror and features, the lone synced
// deck's re-sync, the effect-slot messages, the crossfader history, the
// usage statistics and the session's own dispatch. The session implements it.
class MixerSessionLink {
public:
    virtual ~MixerSessionLink() = default;

    virtual ControlState& controlState() = 0;
    virtual const ControllerFeatures& controllerFeatures() const = 0;
    // A controller that leaves decks without keylock keeps its keylock control.
    virtual void overrideKeylockControl() = 0;
    // After a mixer change: the only audible synced deck is re-synced when
    // it drifted out of phase.
    virtual void resyncLoneSyncedDeck() = 0;
    virtual void postFxSlotState(uint32_t deckId, int slot, bool on) = 0;
    // The crossfader value as commanded, kept in the play history's mixer record.
    virtual void recordCrossfader(float value) = 0;
    // The interfaces the usage statistics name (each once).
    virtual void addHardwareName(const zo::vekit::String& name) = 0;
    // Runs a command through the session's dispatch, as a screen's would run.
    virtual void runCommand(Command& command) = 0;
};

} // namespace zo::kesk
