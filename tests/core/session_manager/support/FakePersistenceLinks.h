/*
 * Plays the rest of the session for the persistence components, which see it through five link
 * interfaces implemented by one object. Because they share a single calls list, a test can check
 * the order of operations across saving, restoring, autosave, lifecycle and reset. Queries are
 * answered from public fields or with fixed values, and most operations leave just their name. A
 * few act on state instead: the clock, the slicer switch and the lists of loaded tracks.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/audio/engine/BeatClock.h"
#include "core/session_manager/persistence/AutosaveLink.h"
#include "core/session_manager/persistence/LifecycleLink.h"
#include "core/session_manager/persistence/ResetLink.h"
#include "core/session_manager/persistence/RestoreLink.h"
#include "core/session_manager/persistence/SessionFileLink.h"

namespace session_test {

// The session's other concerns as the persistence components see them:
// answers the test sets, and the name of every operation asked for.
class FakePersistenceLinks : public zo::kesk::SessionFileLink,
                             public zo::kesk::RestoreLink,
                             public zo::kesk::AutosaveLink,
                             public zo::kesk::LifecycleLink,
                             public zo::kesk::ResetLink {
public:
    bool libraryReady = true;
    bool anyDeckPlaying = false;
    bool uploadBusy = false;
    int syncState = 0;
    int recording = 0;
    int storageError = 0;
    zo::kesk::BeatClock clock { 0, 0, 120.0f };
    std::vector<std::string> calls;
    // The positions loadTrack was asked to fill (an empty deck each).
    std::vector<int> loadedPositions;
    // The tracks it was asked to load there (null for an empty deck).
    std::vector<AssetResID> loadedTracks;

    // Compares whole strings, so the name must match exactly. With calls holding loadTrack,
    // checkLowStorage, loadTrack, the count for loadTrack is 2, and for a name that was not logged
    // it is 0.
    int count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call ? 1 : 0;
        return n;
    }

    bool isMusicLibraryReady() const override { return libraryReady; }
    const zo::kesk::BeatClock& masterClock() const override { return clock; }
    void checkLowStorage() override { calls.push_back("checkLowStorage"); }

    // Stays false even after setHasFxSnapshot, which keeps nothing.
    bool keepsFxSnapshot(int) const override { return false; }
    void writeSessionTracklist() override { calls.push_back("writeSessionTracklist"); }
    bool takeSessionTracklistOutcomes() override
    {
        // The log shows that the outcomes were asked for; the false answer is the same each time.
        calls.push_back("takeSessionTracklistOutcomes");
        return false;
    }

    bool syncSongLibrary() override
    {
        calls.push_back("syncSongLibrary");
        return true;
    }
    void transferSongItems() override { calls.push_back("transferSongItems"); }
    // True from the start, whether or not transferSongItems was called, so a component that checks
    // for the hand-over never has to wait.
    bool songItemsHandedOver() const override { return true; }
    void selectCruisePlaylist(const zo::vekit::String&) override { calls.push_back("selectCruisePlaylist"); }
    void postLibraryNotices() override { calls.push_back("postLibraryNotices"); }
    void postWhatsNew() override { calls.push_back("postWhatsNew"); }
    void checkConnectedDevices() override { calls.push_back("checkConnectedDevices"); }
    int getCollectionSyncState() const override { return syncState; }
    void startFirstTimeSync(int) override { calls.push_back("startFirstTimeSync"); }
    void clearDecksForRestore() override { calls.push_back("clearDecksForRestore"); }
    void loadTrack(int position, const AssetResID& track, int*) override
    {
        // The name, the position and the track are added together, so entry i of loadedPositions
        // belongs to entry i of loadedTracks. Empty decks are added too, which keeps the two lists
        // the same length. The pointer argument is neither read nor written.
        calls.push_back("loadTrack");
        loadedPositions.push_back(position);
        loadedTracks.push_back(track);
    }
    void resetMasterTempo(float bpm) override
    {
        calls.push_back("resetMasterTempo");
        // The tempo goes into the clock as well as the log, so a later masterClock() shows it.
        clock.SetBpm(bpm);
    }
    void keepSavedTempo() override { calls.push_back("keepSavedTempo"); }
    // Unlike resetMasterTempo, this leaves the clock alone: after a call with 128 the clock still
    // has its former tempo. Neither argument is kept.
    void setMasterTempo(float, int32_t) override { calls.push_back("setMasterTempo"); }
    bool isSyncReference(uint32_t) override { return false; }
    // Replaces the whole clock and logs nothing, so a test checks clock itself and not calls.
    void adoptMasterClock(const zo::kesk::BeatClock& adopted) override { clock = adopted; }
    void applyTempoToDeck(const int&, const float&, bool) override { }
    void setKeylockOverride(bool) override { }
    void setHasFxSnapshot(int, bool) override { }
    void applyMixSetToEngine() override { calls.push_back("applyMixSetToEngine"); }
    void postFxSlotState(uint32_t, int, bool) override { }
    void requestStreamedTrack(const zo::vekit::String&, const AssetResID&) override { }
    zo::vekit::String recoverKilledTracklist() override
    {
        calls.push_back("recoverKilledTracklist");
        return zo::vekit::String();
    }
    void recoverUnfinishedRecording(const zo::vekit::String&) override
    {
        calls.push_back("recoverUnfinishedRecording");
    }
    void saveRunningTracklist(bool retryFailed) override
    {
        // Only a call that retries failed saves is logged; calls with false leave no trace. A
        // count of saveRunningTracklist is therefore the number of retries, not of all calls.
        if (retryFailed)
            calls.push_back("saveRunningTracklist");
    }

    // Logs the dialog name it was given and not its own name, so a test counts the dialog it
    // expects. The pointer must not be null, because a std::string is built from it.
    void postWriteFailure(const char* dialog, int) override { calls.push_back(dialog); }
    int storageWriteError() const override { return storageError; }

    bool isAnyDeckPlaying() const override { return anyDeckPlaying; }
    zo::kesk::SongLibMgr* songLibMgr() const override { return nullptr; }
    zo::kesk::SongLibProcess* songProcessor() const override { return nullptr; }
    bool batteryAllowsAnalysis() const override { return true; }
    void exportCollectionIfChanged() override { calls.push_back("exportCollectionIfChanged"); }
    bool isMixUploadBusy() const override { return uploadBusy; }
    void repostMixUploadStatus() override { calls.push_back("repostMixUploadStatus"); }
    void postRecordingsExist() override { calls.push_back("postRecordingsExist"); }
    int recordingState() const override { return recording; }
    void forgetOutputDevice() override { calls.push_back("forgetOutputDevice"); }
    void refreshHardware(bool) override { calls.push_back("refreshHardware"); }
    void checkSoundCloudIntro() override { calls.push_back("checkSoundCloudIntro"); }
    void applyTrackCues(zo::kesk::DeckPlayer*) override { }
    void postTrackInfo(const AssetResID&, bool) override { }
    void postDeckBpms() override { }

    // The slicer switch as the reset left it.
    bool slicerSwitch = true;
    // Called when the preferences are read again: the settings they find.
    std::function<void()> onReadPreferences;

    void dropDecks() override { calls.push_back("dropDecks"); }
    void readPreferences() override
    {
        // Logged before the hook runs, so whatever the hook adds to calls comes after this entry.
        calls.push_back("readPreferences");
        // The hook is optional, and calling an empty std::function would throw
        // std::bad_function_call. It runs before this method returns, so settings it changes are
        // in place when the reset goes on.
        if (onReadPreferences)
            onReadPreferences();
    }
    void setSlicerSwitch(bool on) override { slicerSwitch = on; }
    void postStartupHints() override { calls.push_back("postStartupHints"); }
};

} // namespace session_test
