/*
 * Gives the tempo components two narrow interfaces onto the session, so they need not know who
 * owns an operation. One object implements both, and each call goes straight to the session or to
 * the member responsible, with nothing stored or queued here. Control can come back round:
 * setDeckTempoRate and rephaseDeck end in the session's own tempo member.
 */
#pragma once

#include "core/processing/SongLibProcess.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/decks/CueAndSlicerControl.h"
#include "core/session_manager/decks/TrackMessages.h"
#include "core/session_manager/preferences/ConnectedController.h"
#include "core/session_manager/preferences/Notices.h"
#include "core/session_manager/preferences/Preferences.h"
#include "core/session_manager/tempo/MasterClockSessionLink.h"
#include "core/session_manager/tempo/TempoControl.h"
#include "core/session_manager/tempo/TempoSessionLink.h"

namespace zo::kesk {

// What the tempo components use of the session's other concerns, forwarded
// to whoever owns each operation.
class SessionMgr::TempoLinks final : public MasterClockSessionLink, public TempoSessionLink {
public:
    // Only the reference is kept and nothing is called on it, so the members used below need not
    // exist yet; they must be in place once calls arrive.
    explicit TempoLinks(SessionMgr& session)
        : m_session(session)
    {
    }

    // --- MasterClockSessionLink -----------------------------------------------------
    bool isDeckAudible(const int& deckPosition) override { return m_session.isDeckAudible(deckPosition); }
    unsigned countAudibleSyncedDecks() override { return m_session.countAudibleSyncedDecks(); }
    const ControllerFeatures& controllerFeatures() const override { return m_session.m_controller->features(); }
    void serviceFrame(bool initial) override { m_session.serviceFrame(initial); }
    void setDeckTempoRate(uint32_t deckId, float rate, float bpm) override
    {
        m_session.m_tempo->setDeckTempoRate(deckId, rate, bpm);
    }
    void rephaseDeck(uint32_t deckId) override { m_session.m_tempo->rephaseDeck(deckId); }

    // --- TempoSessionLink ---------------------------------------------------------
    void onFeatureUsed(const zo::vekit::String& feature) override { m_session.m_notices->onFeatureUsed(feature); }
    void postTrackInfo(const AssetResID& track, bool withCoverArt) override
    {
        m_session.m_trackMessages->postTrackInfo(track, withCoverArt);
    }
    void applyTrackCues(DeckPlayer* player) override { m_session.m_cueAndSlicer->applyTrackCues(player); }
    int64_t defaultBeatQuantize() const override { return m_session.defaultBeatQuantize(); }
    void setDefaultBeatQuantize(const int64_t& ticks) override
    {
        m_session.m_preferences->setDefaultBeatQuantize(ticks);
    }
    void postDriftModeAvailable() override { m_session.m_notices->postDriftModeAvailable(); }
    // Read from the controller's features on each call, so the answer follows whatever
    // m_controller holds at that moment.
    bool hasKeylockControl() const override { return m_session.m_controller->features().hasKeylockControl(); }
    bool isHardwareConnected() const override { return m_session.isHardwareConnected(); }
    void setAnalysisTempoRange(float minBpm, float maxBpm) override
    {
        // The song processor may be absent. A range set then is dropped, not kept for a later
        // processor.
        if (m_session.m_songProcessor)
            m_session.m_songProcessor->setTempoRange(minBpm, maxBpm);
    }

private:
    // Not owned; the session must outlive this object.
    SessionMgr& m_session;
};

} // namespace zo::kesk
