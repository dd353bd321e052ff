#pragma once

#include <cstdint>

#include "core/audio/engine/BeatClock.h"
#include "core/audio/engine/MasterTempo.h"
#include "core/session_manager/TimedValueList.h"
#include "core/session_manager/tempo/MasterClockLink.h"

namespace zo::kesk {

class AssetMgr;
class DeckPlayer;
class MasterClockSessionLink;
class SessionServices;

// The master clock every deck plays against, the master tempo asked of it
// and the sync of decks to it: which synced deck leads the tempo, how a
// deck joins or leaves sync, and how a leading deck pulls the clock into
// its phase. A loaded track may give the master its tempo (the adopt flags).
class MasterClock final : public MasterClockLink {
public:
    MasterClock(SessionServices& services, AssetMgr& assets, MasterClockSessionLink& session);

    // --- The clock -----------------------------------------------------------
    const BeatClock& masterClock() const override { return m_clock; }
    // The decks keep a pointer to it while synced; it lives as long as the session.
    BeatClock& clock() { return m_clock; }
    void adoptMasterClock(const BeatClock& clock) override;
    // Ticks at the engine's current sample while the clock runs, else the stop tick.
    int64_t getMasterTick() const override;
    // The clock runs from a little ahead of the engine at its stop tick; the
    // engine's bar grid follows the master tempo.
    void startMasterClock();
    bool isMasterClockRunning() const { return m_running; }
    // Anchors the clock at the engine's sample with that tick; the decks are
    // nudged by the same ticks so none jumps.
    void rephaseMasterClock(int64_t tick);
    // Samples at 44100 Hz of one 4/4 bar at bpm, whole samples; 0 for no tempo.
    static double barLengthSamples(float bpm);

    // --- The master tempo ------------------------------------------------------
    MasterTempo& masterTempo() override { return m_masterTempo; }
    float currentMasterBpm() const override { return m_currentMasterBpm; }
    // Clamped to 40..250 BPM; none for 0 or a value that is not a number.
    void setMasterTempo(float bpm, int32_t source) override;
    // A fresh session's tempo: the clock and the current tempo at bpm, no
    // request, no history.
    void resetTempo(float bpm);
    const TimedValueList& tempoHistory() const { return m_tempoHistory; }
    // The next analysed track loaded (tempo) or played (on play) sets the
    // master tempo.
    bool isAdoptTempoSet() const { return m_adoptTempo; }
    bool isAdoptOnPlaySet() const { return m_adoptOnPlay; }
    void setAdoptTempo(bool on) { m_adoptTempo = on; }
    void setAdoptOnPlay(bool on) { m_adoptOnPlay = on; }
    // The deck's track's analysed tempo becomes the master tempo and every
    // synced deck's; false without analysis (true when it has no tempo).
    bool adoptTrackTempo(uint32_t deckId);

    // --- Sync --------------------------------------------------------------------
    void applyTempoToDeck(const int& deckId, const float& bpm, bool force) override;
    void setDeckSync(uint32_t deckId, bool on) override;
    // Synced and heard, and no other heard synced deck plays in phase.
    bool isSyncReference(uint32_t deckId) override;
    // The sync reference, held still (neither playing nor previewing a cue).
    bool isIdleSyncReference(uint32_t deckId);
    void resyncDeck(uint32_t deckId, bool setMasterTempo, bool realign, bool tempoFromRate) override;
    // The one heard, playing synced deck is pulled back into phase.
    void resyncLoneSyncedDeck();

private:
    // Sync switched off while nothing synced was heard: the other side's
    // synced deck, or else any leading deck, is pulled back into phase.
    void resyncAfterSyncOff(const DeckPlayer& player);

    SessionServices& m_services;
    AssetMgr& m_assetMgr;
    MasterClockSessionLink& m_session;
    BeatClock m_clock;
    MasterTempo m_masterTempo;
    float m_currentMasterBpm = 120.0f;
    TimedValueList m_tempoHistory;
    bool m_running = false;
    int64_t m_stopTick = 0;
    bool m_adoptTempo = true;
    bool m_adoptOnPlay = false;
};

} // namespace zo::kesk
