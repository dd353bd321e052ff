#pragma once

#include <cstdint>

class ControllerFeatures;

namespace zo::kesk {

// What the master clock asks of the session's other concerns: which decks
// are heard, the connected controller, the decks' first service pass and
// the per-deck tempo. The session implements it.
class MasterClockSessionLink {
public:
    virtual ~MasterClockSessionLink() = default;

    // The deck at that position plays with its gain and crossfader side open.
    virtual bool isDeckAudible(const int& deckPosition) = 0;
    // Decks that play, are heard and are synced.
    virtual unsigned countAudibleSyncedDecks() = 0;
    virtual const ControllerFeatures& controllerFeatures() const = 0;
    virtual bool isHardwareConnected() const = 0;
    // The service pass of the decks and components as the clock starts.
    virtual void serviceFrame(bool initial) = 0;
    // The deck plays at rate (its tempo bpm at that rate).
    virtual void setDeckTempoRate(uint32_t deckId, float rate, float bpm) = 0;
    // A synced deck takes the master tempo and the master's beat phase.
    virtual void rephaseDeck(uint32_t deckId) = 0;
};

} // namespace zo::kesk
