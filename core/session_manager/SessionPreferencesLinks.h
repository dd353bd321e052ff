/*
 * Connects the preference, notice, controller and storage code to the session through four
 * interfaces on one object. Settings travel inwards, to the mixer, the analysis, the cruise player
 * or the asset manager, while queries read the current value from its owner at each call, so no
 * copy here can go stale. Two methods do more than forward: the analysis range is skipped without
 * a processor, and switching cruise mode off first empties the queue.
 */
#pragma once

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/processing/SongLibProcess.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/automatic/CruiseModePlayer.h"
#include "core/session_manager/decks/TrackMessages.h"
#include "core/session_manager/effects/EffectControl.h"
#include "core/session_manager/library/CollectionSyncControl.h"
#include "core/session_manager/mixer/MixerControl.h"
#include "core/session_manager/persistence/SessionReset.h"
#include "core/session_manager/preferences/ConnectedController.h"
#include "core/session_manager/preferences/ConnectedControllerLink.h"
#include "core/session_manager/preferences/NoticesLink.h"
#include "core/session_manager/preferences/PreferencesLink.h"
#include "core/session_manager/preferences/StorageReportsLink.h"
#include "core/session_manager/recording/RecordingManager.h"
#include "core/session_manager/tempo/TempoControl.h"
#include "vekit/base/UIMessageType.h"

namespace zo::kesk {

// What the preference, notice and controller components use of the
// session's other concerns, forwarded to whoever owns each operation.
class SessionMgr::PreferencesLinks final : public PreferencesLink,
                                           public NoticesLink,
                                           public ConnectedControllerLink,
                                           public StorageReportsLink {
public:
    // Stores the reference and calls nothing on the session, so it can run while the session is
    // still being built. The session must outlive this object.
    explicit PreferencesLinks(SessionMgr& session)
        : m_session(session)
    {
    }

    // --- Shared by the preferences and the controller ---------------------------------
    ControlState& controlState() override { return m_session.m_controlState; }
    void runCommand(Command& command) override { m_session.handleCommand(command); }

    // --- PreferencesLink -----------------------------------------------------------------
    DeckSettings& deckSettings() override { return m_session.m_deckSettings; }
    void setAnalysisTempoRange(float minBpm, float maxBpm) override
    {
        // Without a processor the range is dropped, not remembered. Whoever creates the processor
        // later has to set the range again.
        if (m_session.m_songProcessor)
            m_session.m_songProcessor->setTempoRange(minBpm, maxBpm);
    }
    void adoptServiceTokens(SettingsMgr& settings) override
    {
        m_session.m_streaming->credentials().adoptFromSettings(settings);
    }
    zo::vekit::String getMixcloudAccessToken() const override { return m_session.getMixcloudAccessToken(); }
    bool isSharpCrossfader() const override { return m_session.m_mixer->isSharpCrossfader(); }
    bool areMissingTracksShown() const override { return m_session.m_assetMgr.m_showMissingTracks != 0; }
    // The asset manager keeps this flag as a number. Writing exactly 1 or 0 matches
    // areMissingTracksShown(), which takes any non-zero value as shown.
    void showMissingTracks(bool shown) override { m_session.m_assetMgr.m_showMissingTracks = shown ? 1 : 0; }
    void setCruiseMode(bool on) override
    {
        // Only switching off clears the stored queue; switching on leaves its entries alone. The
        // clearing also runs when the mode was already off, as the old state is not checked.
        if (!on) {
            // Cleared before the message is posted, so that a screen which reads the queue in
            // answer to it finds it empty.
            m_session.m_assetMgr.database()->clearNowPlaying();
            // A shown queue empties with it.
            m_session.postUIMessageId(kUIMsgTrackListsChanged);
        }
        // Reached for both values; when switching off, the player is told only after the queue has
        // been cleared.
        m_session.m_cruisePlayer->setEnabled(on);
    }
    void setCruiseMixSeconds(int seconds) override { m_session.m_cruisePlayer->setMixSeconds(seconds); }
    void recreateIdleCollectionSync() override { m_session.m_syncControl->restartCollectionSync(); }
    void resetToDefaults() override { m_session.m_reset->resetToDefaults(); }
    void resetDiscoveredFeatures() override { m_session.m_reset->resetDiscoveredFeatures(); }
    void signInSoundCloud() override { m_session.m_streaming->signInSoundCloud(); }
    void logoutSoundCloud() override { m_session.m_streaming->logoutSoundCloud(); }

    // --- NoticesLink ---------------------------------------------------------------------
    const ControllerFeatures& controllerFeatures() const override { return m_session.m_controller->features(); }
    SongLibMgr* songLibrary() const override { return m_session.m_songLibMgr.get(); }
    // May be null, which is why setAnalysisTempoRange() tests the same member first; callers need
    // their own check.
    SongLibProcess* songProcessor() const override { return m_session.m_songProcessor.get(); }

    // --- ConnectedControllerLink ---------------------------------------------------------
    void postLoopLength(uint32_t deckId) override { m_session.m_trackMessages->postLoopLength(deckId); }
    void postFxSlotState(uint32_t deckId, int slot, bool on) override
    {
        m_session.m_trackMessages->postFxSlotState(deckId, slot, on);
    }
    // The flag is inverted compared with most switches here: true means off, and it is passed on
    // unchanged.
    void postKeylockControl(bool off) override { m_session.m_tempo->postKeylockControl(off); }
    void showPanel(uint32_t deckId, const std::map<std::string, bool>& record) override
    {
        m_session.m_effects->showPanel(deckId, record);
    }
    void setHardwareConnected(bool connected) override { m_session.m_mixer->setHardwareConnected(connected); }

    // --- StorageReportsLink --------------------------------------------------------------
    void onFreeStorage(int64_t mebibytes) override { m_session.m_recording->onFreeStorage(mebibytes); }

private:
    // Not owned. Being a reference, it cannot be pointed at another session later.
    SessionMgr& m_session;
};

} // namespace zo::kesk
