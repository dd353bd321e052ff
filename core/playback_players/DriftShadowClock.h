#pragma once

#include <cstdint>

#include "core/audio/engine/BeatClock.h"
#include "core/playback_players/PlayerUnits.h"

namespace zo::kesk {

// The shadow clock of Drift mode: while a temporary action (held loop, cue
// play, slice, scratch) runs on a playing deck, it keeps counting the deck's
// position (clip ticks, 4096 per beat) at the tempo the deck had, so that the
// deck can continue where it would have been. Ticks given to it are master
// ticks; its anchor maps engine samples to shadow positions.
class DriftShadowClock {
public:
    DriftShadowClock() = default;

    // Inactive; the anchor stays.
    void Reset();
    // Runs from the position at the master tick, at the master's BPM unless
    // a non-zero bpm is given.
    void Start(const BeatClock& master, MasterTicks tick, ClipTicks position, float bpm);
    // The master tick after which the clock ends itself (only while active).
    void SetLastTick(MasterTicks tick);
    void ClearLastTick() { m_expiryTick = 0; }
    // The shadow position (clip ticks) at the master tick (snapped onto the
    // master's half-beat phase when within 51.2 ticks). False when inactive
    // (nothing written), before the start tick (written), or past the
    // expiry tick (written; the clock resets).
    bool GetPosition(const BeatClock& master, MasterTicks tick, int64_t& out, bool snap);

    bool IsActive() const { return m_active != 0; }
    bool SavedInPhase() const { return m_savedInPhase != 0; }
    void SetSavedInPhase(bool inPhase) { m_savedInPhase = inPhase; }
    const BeatClock& Anchor() const { return m_anchor; }
    int64_t ExpiryTick() const { return m_expiryTick.value; }
    int64_t StartTick() const { return m_startTick.value; }

private:
    uint8_t m_active = 0;
    uint8_t m_savedInPhase = 0;
    BeatClock m_anchor;
    MasterTicks m_expiryTick = 0;
    MasterTicks m_startTick = 0;
};

} // namespace zo::kesk
