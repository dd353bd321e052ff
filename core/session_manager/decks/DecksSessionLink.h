#pragma once

#include <cstdint>

namespace zo::kesk {

class BeatClock;

// What the deck transport and cue components use of the session's other
// concerns: the master clock and sync, the tempo adoption of a first start,
// the beat-quantize grid, the loop-length text and the crossfader's curve.
// The session implements it.
class DecksSessionLink {
public:
    virtual ~DecksSessionLink() = default;

    // --- The master clock and sync -------------------------------------------------
    virtual const BeatClock& masterClock() const = 0;
    // Anchors the master clock at the engine's current sample with that
    // tick; the decks are nudged by the same ticks so none jumps.
    virtual void rephaseMasterClock(int64_t tick) = 0;
    virtual int64_t getMasterTick() const = 0;
    virtual bool isMasterClockRunning() const = 0;
    virtual void setMasterTempo(float bpm, int32_t source) = 0;
    virtual bool isSyncReference(uint32_t deckId) = 0;
    // The sync reference, held still (neither playing nor previewing a cue).
    virtual bool isIdleSyncReference(uint32_t deckId) = 0;
    virtual void resyncDeck(uint32_t deckId, bool setMasterTempo, bool realign, bool tempoFromRate) = 0;

    // --- Tempo adoption: a track loaded while nothing audible plays gives
    // the master its tempo (at load when analysed, else at its first start).
    virtual bool isAdoptTempoSet() const = 0;
    virtual bool isAdoptOnPlaySet() const = 0;
    virtual void setAdoptTempo(bool on) = 0;
    virtual void setAdoptOnPlay(bool on) = 0;
    // The deck's track's analysed tempo becomes the master tempo and every
    // synced deck's; false without analysis (true when it has no tempo).
    virtual bool adoptTrackTempo(uint32_t deckId) = 0;
    // The requested master tempo applied at once (the per-frame tempo
    // switch's two steps).
    virtual void applyRequestedTempoNow() = 0;

    // --- Settings and displays ------------------------------------------------------
    // The beat-quantize grid in ticks.
    virtual int64_t defaultBeatQuantize() const = 0;
    virtual void postLoopLength(uint32_t deckId) = 0;
    // With the sharp crossfader a side is either open or shut.
    virtual bool isSharpCrossfader() const = 0;
};

} // namespace zo::kesk
