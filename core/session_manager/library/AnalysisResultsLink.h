#pragma once

#include <cstdint>

#include "vekit/base/AssetResID.h"
#include "vekit/base/Command.h"

namespace zo::kesk {

class BeatClock;

// What a finished analysis asks of the session's other concerns: the track
// information message, the master clock's sync of the decks holding the
// track, and the freeze command of another family. The session implements it.
class AnalysisResultsLink {
public:
    virtual ~AnalysisResultsLink() = default;

    virtual void postTrackInfo(const AssetResID& track, bool withCoverArt) = 0;

    // --- The master clock and sync ----------------------------------------------------
    virtual bool isSyncReference(uint32_t deckId) = 0;
    virtual int64_t getMasterTick() const = 0;
    // The clock a synced deck follows.
    virtual BeatClock& syncClock() = 0;
    virtual void setAdoptTempo(bool on) = 0;
    virtual void setAdoptOnPlay(bool on) = 0;
    virtual void setDeckSync(uint32_t deckId, bool on) = 0;

    // A command of another family run through the session.
    virtual void runCommand(Command& command) = 0;
};

} // namespace zo::kesk
