#pragma once

#include <cstdint>

namespace zo::kesk {

class BeatClock;

// What the collection sync asks of the session's other concerns: whether a
// deck plays (no check while one does), and the decks' tempo and track
// information after an import changed their tracks. The session forwards
// each to whoever owns it.
class CollectionSyncLink {
public:
    virtual ~CollectionSyncLink() = default;

    virtual bool isAnyDeckPlaying() const = 0;
    virtual const BeatClock& masterClock() const = 0;
    virtual int64_t getMasterTick() const = 0;
    virtual void applyTempoToDeck(const int& deckId, const float& bpm, bool force) = 0;
    virtual void refreshDeckTrackInfo() = 0;
};

} // namespace zo::kesk
