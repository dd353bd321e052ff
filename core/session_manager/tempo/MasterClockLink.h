#pragma once

#include <cstdint>

namespace zo::kesk {

class BeatClock;
struct MasterTempo;

// The master clock and the sync of decks to it, as the tempo components use
// them. The session implements it.
class MasterClockLink {
public:
    virtual ~MasterClockLink() = default;

    virtual const BeatClock& masterClock() const = 0;
    // The master clock becomes clock; the engine's bar grid follows it.
    virtual void adoptMasterClock(const BeatClock& clock) = 0;
    // The tempo asked of the clock; the per-frame switch applies it.
    virtual MasterTempo& masterTempo() = 0;
    virtual int64_t getMasterTick() const = 0;
    virtual float currentMasterBpm() const = 0;
    virtual void setMasterTempo(float bpm, int32_t source) = 0;
    virtual void applyTempoToDeck(const int& deckId, const float& bpm, bool force) = 0;
    virtual void setDeckSync(uint32_t deckId, bool on) = 0;
    virtual bool isSyncReference(uint32_t deckId) = 0;
    virtual void resyncDeck(uint32_t deckId, bool setMasterTempo, bool realign, bool tempoFromRate) = 0;
};

} // namespace zo::kesk
