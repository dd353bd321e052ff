/*
 * Passes calls from the deck components to the part of the session that carries them out, so those
 * components depend on four narrow interfaces instead of on SessionMgr itself. One object
 * implements all four. It keeps nothing but a reference to the session and looks the target up at
 * each call, which lets it be built before the targets are; a call that comes before its target
 * exists would go through a null pointer. A few calls do more than forward: they stamp a time,
 * restart a countdown or walk the decks.
 */
#pragma once

#include "core/library_manager/CoverArtLoader.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/SessionTempoLinks.h"
#include "core/session_manager/automatic/CruiseModePlayer.h"
#include "core/session_manager/decks/CueAndSlicerControl.h"
#include "core/session_manager/decks/CueAndSlicerLink.h"
#include "core/session_manager/decks/DeckLoadingLink.h"
#include "core/session_manager/decks/DecksSessionLink.h"
#include "core/session_manager/decks/TrackMessages.h"
#include "core/session_manager/decks/TrackMessagesLink.h"
#include "core/session_manager/effects/EffectControl.h"
#include "core/session_manager/library/AnalysisResults.h"
#include "core/session_manager/mixer/AudioRouting.h"
#include "core/session_manager/mixer/MixerControl.h"
#include "core/session_manager/preferences/ConnectedController.h"
#include "core/session_manager/preferences/Notices.h"
#include "core/session_manager/preferences/Preferences.h"
#include "core/session_manager/preferences/StorageReports.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "core/session_manager/tempo/TempoControl.h"
#include "core/session_manager/tempo/TempoSwitch.h"

namespace zo::kesk {

// What the deck components use of the session's other concerns, forwarded
// to whoever owns each operation.
class SessionMgr::DecksLinks final : public DecksSessionLink,
                                     public DeckLoadingLink,
                                     public CueAndSlicerLink,
                                     public TrackMessagesLink {
public:
    // Keeps only the reference, so the session must outlive this object. As a nested class it may
    // reach the session's private members.
    explicit DecksLinks(SessionMgr& session)
        : m_session(session)
    {
    }

    // Read-only here: a deck component moves the clock through rephaseMasterClock or
    // setMasterTempo, not through this reference.
    const BeatClock& masterClock() const override { return m_session.masterClock(); }
    bool areSongFilesKnown() const override { return m_session.areSongFilesKnown(); }
    void rephaseMasterClock(int64_t tick) override { m_session.m_master->rephaseMasterClock(tick); }
    int64_t getMasterTick() const override { return m_session.getMasterTick(); }
    bool isMasterClockRunning() const override { return m_session.m_master->isMasterClockRunning(); }
    void setMasterTempo(float bpm, int32_t source) override { m_session.m_master->setMasterTempo(bpm, source); }
    bool isSyncReference(uint32_t deckId) override { return m_session.m_master->isSyncReference(deckId); }
    bool isIdleSyncReference(uint32_t deckId) override { return m_session.m_master->isIdleSyncReference(deckId); }
    void resyncDeck(uint32_t deckId, bool setMasterTempo, bool realign, bool tempoFromRate) override
    {
        m_session.m_master->resyncDeck(deckId, setMasterTempo, realign, tempoFromRate);
    }

    bool isAdoptTempoSet() const override { return m_session.m_master->isAdoptTempoSet(); }
    bool isAdoptOnPlaySet() const override { return m_session.m_master->isAdoptOnPlaySet(); }
    void setAdoptTempo(bool on) override { m_session.m_master->setAdoptTempo(on); }
    void setAdoptOnPlay(bool on) override { m_session.m_master->setAdoptOnPlay(on); }
    bool adoptTrackTempo(uint32_t deckId) override { return m_session.m_master->adoptTrackTempo(deckId); }
    void applyRequestedTempoNow() override
    {
        // The order matters: the requested tempo is applied first, so the stretch is serviced
        // after the change and not before it.
        m_session.m_tempoSwitch->applyRequestedTempo();
        m_session.m_tempoSwitch->serviceUnsyncedStretch();
    }

    int64_t defaultBeatQuantize() const override { return m_session.m_preferences->defaultBeatQuantize(); }
    void postLoopLength(uint32_t deckId) override { m_session.m_trackMessages->postLoopLength(deckId); }
    bool isSharpCrossfader() const override { return m_session.m_mixer->isSharpCrossfader(); }

    // --- DeckLoadingLink ------------------------------------------------------------
    void adoptDeckController(std::unique_ptr<DeckController> controller) override
    {
        // Ownership moves to the session, which adds the controller to its list only if it has a
        // player; otherwise the controller is destroyed there.
        m_session.adoptDeckController(std::move(controller));
    }
    // Takes the controller out of the list that findDeck and findDeckAtPosition walk, so the
    // session no longer finds this deck by id or by position.
    void deleteDeckController(DeckController* deck) override { m_session.m_decks.remove(deck); }
    float currentMasterBpm() const override { return m_session.m_master->currentMasterBpm(); }
    void applyTempoToDeck(const int& deckId, const float& bpm, bool force) override
    {
        m_session.m_master->applyTempoToDeck(deckId, bpm, force);
    }
    void setDeckTempoRate(uint32_t deckId, float rate, float bpm) override
    {
        m_session.m_tempo->setDeckTempoRate(deckId, rate, bpm);
    }
    void setTempoRangeOption(int option) override { m_session.m_tempo->setTempoRangeOption(option); }
    void postKeylockControl(bool off) override { m_session.m_tempo->postKeylockControl(off); }
    void postDriftModeAvailable() override { m_session.m_notices->postDriftModeAvailable(); }
    void clearTaps() override { m_session.m_tempo->clearTaps(); }
    int applyTrackEffects(int position) override { return m_session.m_effects->applyTrackEffects(position); }
    void postFxSlotState(uint32_t deckId, int slot, bool on) override
    {
        m_session.m_trackMessages->postFxSlotState(deckId, slot, on);
    }
    void postEffectsDiscoveryHint() override { m_session.m_notices->postEffectsDiscoveryHint(); }
    void applyMixSetToEngine() override { m_session.applyMixSetToEngine(); }
    void postAudioRouting() override { m_session.m_routing->postAudioRouting(); }
    // Hands out the session's own state for writing. The effect component gets the same object
    // through its links, so a change made by one is seen by the other.
    ControlState& controlState() override { return m_session.m_controlState; }
    const ControllerFeatures& controllerFeatures() const override { return m_session.m_controller->features(); }
    bool isHardwareConnected() const override { return m_session.isHardwareConnected(); }
    void applySlicerSettings(DeckPlayer* player) override { m_session.m_cueAndSlicer->applySlicerSettings(player); }
    void applyTrackCues(DeckPlayer* player) override { m_session.m_cueAndSlicer->applyTrackCues(player); }
    void saveTrackCues(DeckPlayer* player) override { m_session.m_cueAndSlicer->saveTrackCues(player); }
    unsigned defaultLoopSize() const override { return m_session.m_preferences->defaultLoopSize(); }
    unsigned defaultHotCueCount() const override { return m_session.m_preferences->defaultHotCueCount(); }
    // Sends the command through the session's general handler, the same entry that accessory
    // commands and the audio port's triggers use.
    void runCommand(Command& command) override { m_session.handleCommand(command); }
    bool isLoadBlockEnabled() const override { return m_session.m_preferences->isLoadBlockEnabled(); }
    void markLoadBlocked(int position) override
    {
        // The position is the array index, so the time is stamped only for a valid deck position;
        // the message to the screen goes out either way.
        if (isDeckPosition(position))
            m_session.m_loadBlockTimes[position] = m_session.now();
        m_session.postDeckUIPos(position, true);
    }
    void postTrackInfo(const AssetResID& track, bool withCoverArt) override
    {
        m_session.m_trackMessages->postTrackInfo(track, withCoverArt);
    }
    void requestCoverArt(const AssetResID& track) override
    {
        // The session's destructor resets the loader early, so a request that comes during
        // teardown finds null and is dropped.
        if (m_session.m_coverArt)
            m_session.m_coverArt->requestCoverArt(track, false);
    }
    // A borrowed pointer: the session owns the processor and its destructor resets it, so callers
    // must not delete it and should allow for null.
    SongLibProcess* songProcessor() override { return m_session.m_songProcessor.get(); }
    void onTrackAnalysed(const AssetResID& track) override { m_session.m_analysisResults->onTrackAnalysed(track); }
    bool hasPendingStreamLoads() const override { return !m_session.m_streaming->pendingStreamLoads().empty(); }
    int64_t freeStorageMiB() const override { return m_session.m_storage->freeStorageMiB(); }
    // Restarts the countdown instead of adding to it: a second request while it stands at 40 puts
    // it back to 100, not to 140.
    void schedulePurge() override { m_session.m_purgeCountdown = 100; }
    void addPlayedTrack(float seconds) override { m_session.m_statistics.addPlayedTrack(seconds); }
    void prepareTrackCues(int position, int32_t localTrack, int32_t deckId) override
    {
        m_session.m_cruisePlayer->prepareTrackCues(position, localTrack, deckId);
    }

    // --- CueAndSlicerLink ------------------------------------------------------------
    void sendToEveryDeck(Command& command) override
    {
        // Set once before the loop, in the settings passed to each deck, so that all decks handle
        // the command against the same tick. Reading it inside the loop could give later decks a
        // newer one.
        m_session.m_deckSettings.masterTick = m_session.getMasterTick();
        for (DeckController* deck : m_session.m_decks) {
            // A new reply for each deck keeps one deck's answer from reaching the next. The
            // replies are then dropped, so the caller learns nothing from the decks.
            Command reply;
            deck->handleCommand(command, m_session.m_deckSettings, reply);
        }
    }
    void postChopGridFeatureFlag() override { m_session.m_notices->postChopGridFeatureFlag(); }

    // --- TrackMessagesLink -------------------------------------------------------------
    CoverArtLoader* coverArtLoader() override { return m_session.m_coverArt.get(); }
    bool fxControlFlag(int slot) const override { return m_session.m_controller->fxControlFlag(slot); }

private:
    SessionMgr& m_session;
};

} // namespace zo::kesk
