#pragma once

#include "vekit/base/Command.h"

namespace zo::kesk {

class BeatClock;

// What the hot-cue and slicer commands use of the session's other concerns:
// the master clock a hot cue is placed against, the decks' own handling of
// the slicer switch, and the slicer's what's-new flag. The session
// implements it.
class CueAndSlicerLink {
public:
    virtual ~CueAndSlicerLink() = default;

    virtual const BeatClock& masterClock() const = 0;
    // Every loaded deck executes the command with the session's deck settings
    // (their replies are not acted on).
    virtual void sendToEveryDeck(Command& command) = 0;
    virtual void postChopGridFeatureFlag() = 0;
};

} // namespace zo::kesk
