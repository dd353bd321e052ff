#pragma once

#include <cstdint>

#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class BeatClock;

// What the restore of the last session needs of the session's other
// concerns: the library's first merge and notices, the decks, the master
// tempo and clock, the controllers' flags, the mixer and effect slots, the
// streamed tracks, the recordings and the storage check.
class RestoreLink {
public:
    virtual ~RestoreLink() = default;

    // --- The library, once its first scan is done ------------------------------
    // Whether the scan is merged; a merge waiting for the disk goes on at
    // the next call.
    virtual bool syncSongLibrary() = 0;
    // Begins handing the scanner's songs on (their file paths to the
    // library's tracks, the unanalysed ones to the analysis queue), a share
    // a frame; whether every song begun is handed on.
    virtual void transferSongItems() = 0;
    virtual bool songItemsHandedOver() const = 0;
    virtual void selectCruisePlaylist(const zo::vekit::String& name) = 0;
    virtual void postLibraryNotices() = 0;
    virtual void postWhatsNew() = 0;
    virtual void checkConnectedDevices() = 0;
    // The collection sync's provider state (0 without a sync, 2 available).
    virtual int getCollectionSyncState() const = 0;
    virtual void startFirstTimeSync(int kind) = 0;

    // --- Decks --------------------------------------------------------------------
    // Drops every deck; new decks act on the session's clock and controller.
    virtual void clearDecksForRestore() = 0;
    virtual void loadTrack(int position, const AssetResID& track, int* outDeckId) = 0;

    // --- Tempo and the master clock -------------------------------------------------
    // The clock and the current master tempo at bpm (the mix set is the caller's).
    virtual void resetMasterTempo(float bpm) = 0;
    // A restored session keeps its saved tempo instead of adopting a track's.
    virtual void keepSavedTempo() = 0;
    virtual void setMasterTempo(float bpm, int32_t source) = 0;
    virtual bool isSyncReference(uint32_t deckId) = 0;
    virtual const BeatClock& masterClock() const = 0;
    // Replaces the master clock and lays the engine's beat grid on it.
    virtual void adoptMasterClock(const BeatClock& clock) = 0;
    virtual void applyTempoToDeck(const int& deckId, const float& bpm, bool force) = 0;

    // --- Controllers, mixer and effects -----------------------------------------------
    virtual void setKeylockOverride(bool on) = 0;
    virtual void setHasFxSnapshot(int position, bool present) = 0;
    virtual void applyMixSetToEngine() = 0;
    virtual void postFxSlotState(uint32_t deckId, int slot, bool on) = 0;

    // --- Streamed tracks, recordings, storage -------------------------------------------
    // Asks the streaming service for the track (its id as the library keys it).
    virtual void requestStreamedTrack(const zo::vekit::String& idText, const AssetResID& track) = 0;
    // The history of a set a killed program left; its id, or an empty text.
    virtual zo::vekit::String recoverKilledTracklist() = 0;
    // The recordings a killed program or a full disk left; one recovered
    // belongs to the set historyID names (empty: the running one).
    virtual void recoverUnfinishedRecording(const zo::vekit::String& historyID) = 0;
    virtual void checkLowStorage() = 0;
};

} // namespace zo::kesk
