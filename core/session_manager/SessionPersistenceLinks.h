/*
 * Lets the code that saves, restores and resets a session act on the live one through five narrow
 * interfaces, all answered by a single object. Its only state is the reference to the session, so
 * two components holding different interfaces of it still see the same decks, tempo and
 * preferences. Calls go directly to the session or the component that does the work, and results
 * come back the same way. Most bodies are a single forward; the exceptions check a range, convert
 * a type or keep two steps in order.
 */
#pragma once

#include "core/processing/SongLibProcess.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/automatic/CruiseModePlayer.h"
#include "core/session_manager/decks/CueAndSlicerControl.h"
#include "core/session_manager/decks/TrackMessages.h"
#include "core/session_manager/library/CollectionSyncControl.h"
#include "core/session_manager/library/SessionTracklist.h"
#include "core/session_manager/mixer/AudioRouting.h"
#include "core/session_manager/persistence/AutosaveLink.h"
#include "core/session_manager/persistence/LifecycleLink.h"
#include "core/session_manager/persistence/ResetLink.h"
#include "core/session_manager/persistence/RestoreLink.h"
#include "core/session_manager/persistence/SessionFileLink.h"
#include "core/session_manager/preferences/ConnectedController.h"
#include "core/session_manager/preferences/Notices.h"
#include "core/session_manager/preferences/Preferences.h"
#include "core/session_manager/preferences/StorageReports.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "core/session_manager/tempo/TempoControl.h"

namespace zo::kesk {

// What the session file, the restore, the periodic save, the life-cycle
// hooks and the reset use of the session's other concerns, forwarded to
// whoever owns each operation.
class SessionMgr::PersistenceLinks final : public SessionFileLink,
                                           public RestoreLink,
                                           public AutosaveLink,
                                           public LifecycleLink,
                                           public ResetLink {
public:
    // Nothing is looked up here: component pointers are followed at each call. The object can
    // therefore be made before the components exist, but a forward to a component is valid only
    // once that component has been created, as most of the bodies do not test for null.
    explicit PersistenceLinks(SessionMgr& session)
        : m_session(session)
    {
    }

    // --- Shared by several links ------------------------------------------------------
    bool isMusicLibraryReady() const override { return m_session.isMusicLibraryReady(); }
    const BeatClock& masterClock() const override { return m_session.masterClock(); }
    void checkLowStorage() override { m_session.m_storage->checkLowStorage(); }

    // --- SessionFileLink ----------------------------------------------------------------
    bool keepsFxSnapshot(int position) const override
    {
        // The order of the tests matters. isDeckPosition() must pass before the cast, since a
        // position of -1 would become 4294967295 as a 32-bit unsigned index. A controller without
        // the snapshot feature gives false whatever the control state holds.
        return m_session.m_controller->features().hasFxSnapshot() && isDeckPosition(position)
            && m_session.m_controlState.hasFxSnapshot(static_cast<unsigned>(position));
    }
    void writeSessionTracklist() override { m_session.writeSessionTracklist(); }
    bool takeSessionTracklistOutcomes() override { return m_session.m_tracklist->takeHistoryOutcomes(); }

    // --- RestoreLink ------------------------------------------------------------------------
    bool syncSongLibrary() override { return m_session.syncSongLibrary(); }
    void transferSongItems() override { m_session.transferSongItems(); }
    // True whenever no hand-over is under way, so it does not by itself show that
    // transferSongItems() has been called.
    bool songItemsHandedOver() const override { return !m_session.m_songHandOver.isUnderWay(); }
    void selectCruisePlaylist(const zo::vekit::String& name) override
    {
        m_session.m_cruisePlayer->selectPlaylistByName(name);
    }
    void postLibraryNotices() override { m_session.m_notices->postLibraryNotices(); }
    void postWhatsNew() override { m_session.m_notices->postWhatsNew(); }
    void checkConnectedDevices() override { m_session.m_accessories.checkConnectedDevices(); }
    int getCollectionSyncState() const override { return m_session.getCollectionSyncState(); }
    void startFirstTimeSync(int kind) override { m_session.m_syncControl->startFirstTimeSync(kind); }
    void clearDecksForRestore() override
    {
        // The deck controllers act on the restored session's clock.
        m_session.m_deckSettings.masterClock = &m_session.masterClock();
        // Both pointers are set before the old decks are dropped, so decks loaded afterwards start
        // from this session's clock and controller features. They point into objects owned
        // elsewhere, which must outlive the decks that use them.
        m_session.m_deckSettings.features = &m_session.m_controller->features();
        m_session.m_decks.clear();
    }
    void loadTrack(int position, const AssetResID& track, int* outDeckId) override
    {
        m_session.loadTrack(position, track, outDeckId);
    }
    void resetMasterTempo(float bpm) override { m_session.m_master->resetTempo(bpm); }
    void keepSavedTempo() override
    {
        // Both flags are cleared together to protect the restored tempo. While adopting on play is
        // allowed, playDeck() with nothing audible replaces the master tempo by the track's
        // analysed BPM: a saved 120 would turn into 128 when a 128 BPM track starts.
        m_session.m_master->setAdoptTempo(false);
        m_session.m_master->setAdoptOnPlay(false);
    }
    void setMasterTempo(float bpm, int32_t source) override { m_session.m_master->setMasterTempo(bpm, source); }
    bool isSyncReference(uint32_t deckId) override { return m_session.m_master->isSyncReference(deckId); }
    void adoptMasterClock(const BeatClock& clock) override { m_session.m_master->adoptMasterClock(clock); }
    void applyTempoToDeck(const int& deckId, const float& bpm, bool force) override
    {
        // The deck id is an int here, as loadTrack() hands it out through outDeckId, while
        // isSyncReference() and the message calls take it as uint32_t.
        m_session.m_master->applyTempoToDeck(deckId, bpm, force);
    }
    void setKeylockOverride(bool on) override { m_session.m_controller->features().setKeylockOverride(on); }
    void setHasFxSnapshot(int position, bool present) override
    {
        // The caller must pass a valid deck position. Unlike keepsFxSnapshot() this does not test
        // it first, and the cast would turn a negative value into a very large index.
        m_session.m_controlState.setHasFxSnapshot(static_cast<unsigned>(position), present);
    }
    void applyMixSetToEngine() override { m_session.applyMixSetToEngine(); }
    void postFxSlotState(uint32_t deckId, int slot, bool on) override
    {
        m_session.m_trackMessages->postFxSlotState(deckId, slot, on);
    }
    void requestStreamedTrack(const zo::vekit::String& idText, const AssetResID& track) override
    {
        // The request carries the track's id as text while the wait is registered under its asset
        // id. Both arguments must therefore name the same track, or the wait is for a different
        // track from the one requested.
        m_session.m_soundCloud.queueRequest(9, zo::vekit::String("0"), idText, true, 0);
        m_session.m_streaming->awaitStreamedTrack(track);
    }
    zo::vekit::String recoverKilledTracklist() override { return m_session.m_tracklist->recoverKilledTracklist(); }
    void recoverUnfinishedRecording(const zo::vekit::String& historyID) override
    {
        m_session.m_recording->recoverUnfinishedRecording(historyID);
    }

    // --- AutosaveLink ---------------------------------------------------------------------
    void postWriteFailure(const char* dialog, int error) override
    {
        m_session.m_storage->postWriteFailure(dialog, error);
    }
    int storageWriteError() const override { return m_session.m_storage->storageWriteError(); }
    void saveRunningTracklist(bool retryFailed) override { m_session.m_tracklist->saveRunningTracklist(retryFailed); }

    // --- LifecycleLink --------------------------------------------------------------------
    bool isAnyDeckPlaying() const override { return m_session.isAnyDeckPlaying(); }
    // The session keeps ownership; callers get a plain pointer that may be null and should not
    // delete it or hold it beyond the session's own.
    SongLibMgr* songLibMgr() const override { return m_session.m_songLibMgr.get(); }
    // Can be null as well: PreferencesLinks tests the same member before it uses it.
    SongLibProcess* songProcessor() const override { return m_session.m_songProcessor.get(); }
    bool batteryAllowsAnalysis() const override { return m_session.m_notices->batteryAllowsAnalysis(); }
    void exportCollectionIfChanged() override { m_session.m_syncControl->exportCollectionIfChanged(); }
    bool isMixUploadBusy() const override { return m_session.m_mixUpload->isMixUploadBusy(); }
    void repostMixUploadStatus() override { m_session.m_mixUpload->repostMixUploadStatus(); }
    void postRecordingsExist() override { m_session.m_recording->postRecordingsExist(); }
    int recordingState() const override { return m_session.m_recording->recordingState(); }
    void forgetOutputDevice() override { m_session.m_routing->forgetInterface(); }
    void refreshHardware(bool force) override { m_session.refreshHardware(force); }
    void checkSoundCloudIntro() override { m_session.m_notices->checkSoundCloudIntro(); }
    void applyTrackCues(DeckPlayer* player) override { m_session.m_cueAndSlicer->applyTrackCues(player); }
    void postTrackInfo(const AssetResID& track, bool withCoverArt) override
    {
        m_session.m_trackMessages->postTrackInfo(track, withCoverArt);
    }
    void postDeckBpms() override { m_session.m_tempo->postDeckBpms(); }

    // --- ResetLink ------------------------------------------------------------------------
    void dropDecks() override { m_session.m_decks.clear(); }
    void readPreferences() override { m_session.m_preferences->readSettings(); }
    void setSlicerSwitch(bool on) override { m_session.m_cueAndSlicer->restoreSlicerSwitch(on); }
    void postStartupHints() override { m_session.m_notices->postStartupHints(); }

private:
    // A const method here can still change the session, because constness does not pass through a
    // reference member. A const override is thus no promise that the session stays untouched.
    SessionMgr& m_session;
};

} // namespace zo::kesk
