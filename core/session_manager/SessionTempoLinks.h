#pragma once

#include "core/processing/SongLibProcess.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/tempo/MasterClockLink.h"
#include "core/session_manager/tempo/TempoSessionLink.h"

namespace zo::kesk {

// What the tempo components use of the session's other concerns, forwarded
// to whoever owns each operation.
class SessionMgr::TempoLinks final : public MasterClockLink, public TempoSessionLink {
public:
    explicit TempoLinks(SessionMgr& session)
        : m_session(session)
    {
    }

    // --- MasterClockLink ----------------------------------------------------------
    const BeatClock& masterClock() const override { return m_session.m_masterClock; }
    void adoptMasterClock(const BeatClock& clock) override
    {
        m_session.m_masterClock = clock;
        m_session.m_engine.SetBeatGrid(
            m_session.m_masterClock.TickToSample(0), barLengthSamples(m_session.m_masterClock.GetBpm()));
    }
    MasterTempo& masterTempo() override { return m_session.m_masterTempo; }
    int64_t getMasterTick() const override { return m_session.getMasterTick(); }
    float currentMasterBpm() const override { return m_session.currentMasterBpm(); }
    void setMasterTempo(float bpm, int32_t source) override { m_session.setMasterTempo(bpm, source); }
    void applyTempoToDeck(const int& deckId, const float& bpm, bool force) override
    {
        m_session.applyTempoToDeck(deckId, bpm, force);
    }
    void setDeckSync(uint32_t deckId, bool on) override { m_session.setDeckSync(deckId, on); }
    bool isSyncReference(uint32_t deckId) override { return m_session.isSyncReference(deckId); }
    void resyncDeck(uint32_t deckId, bool setMasterTempo, bool realign, bool tempoFromRate) override
    {
        m_session.resyncDeck(deckId, setMasterTempo, realign, tempoFromRate);
    }

    // --- TempoSessionLink ---------------------------------------------------------
    void onFeatureUsed(const zo::vekit::String& feature) override { m_session.onFeatureUsed(feature); }
    void postTrackInfo(const AssetResID& track, bool withCoverArt) override
    {
        m_session.postTrackInfo(track, withCoverArt);
    }
    void applyTrackCues(DeckPlayer* player) override { m_session.applyTrackCues(player); }
    int64_t defaultBeatQuantize() const override { return m_session.defaultBeatQuantize(); }
    void setDefaultBeatQuantize(const int64_t& ticks) override
    {
        m_session.m_preferences->setDefaultBeatQuantize(ticks);
    }
    void postDriftModeAvailable() override { m_session.m_notices->postDriftModeAvailable(); }
    bool hasKeylockControl() const override { return m_session.m_controller->features().hasKeylockControl(); }
    bool isHardwareConnected() const override { return m_session.isHardwareConnected(); }
    void setAnalysisTempoRange(float minBpm, float maxBpm) override
    {
        if (m_session.m_songProcessor)
            m_session.m_songProcessor->setTempoRange(minBpm, maxBpm);
    }

private:
    SessionMgr& m_session;
};

} // namespace zo::kesk
