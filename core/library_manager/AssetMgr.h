#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/database/AssetList.h"
#include "core/library/database/AssetManager.h"
#include "core/library/database/StepBudget.h"
#include "core/library/files/AssetCache.h"
#include "core/library/files/AssetDirReader.h"
#include "core/library/files/RemovedTracks.h"
#include "core/library/files/TrackProfileFiles.h"
#include "core/library/history/RankedAsset.h"
#include "core/library/history/UserHistory.h"
#include "core/library/records/AssetProperties.h"
#include "core/library/records/KnownSongFile.h"
#include "core/library/records/PlaylistData.h"
#include "core/library_manager/AssetRouting.h"
#include "core/library_manager/CoverArtAssetSource.h"
#include "core/library_manager/PlaylistEditor.h"
#include "core/processing/SongProcessEntry.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/Guid.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/base/TrackAnalysisInfo.h"

namespace zo::kesk {

struct LibraryScanMerge;
class MovedFileMatch;
class SoundCloudAssetManager;
class SoundCloudWeb;
class StreamObject;

// The music library's one entry point. Owns the local database, the
// streaming-service track store, the song-data cache, the folder reader, the
// play history and every browser list, and answers every question about a
// track by its resource id: the resource type picks the store (types 1, 9
// and 10 the local database by index, 11 and 22 the streaming-service store;
// every other type is a browser row and no track). Callers hold browser lists
// by id, never by pointer. Main thread only; no lock.
class AssetMgr : public CoverArtAssetSource {
public:
    // List types the manager keeps itself.
    static constexpr uint32_t kListAllTracks = 1;
    static constexpr uint32_t kListArtists = 3;
    static constexpr uint32_t kListAlbums = 6;
    static constexpr uint32_t kListPlaylists = 10;
    static constexpr uint32_t kListSearch = 21;
    // The recommendation source is narrowed by tempo from this many rows on.
    static constexpr std::size_t kTempoFilterRows = 1000;
    // Candidates further than this from the seed's tempo are dropped (BPM).
    static constexpr float kTempoWindowBpm = 15.0f;

    // The current time in whole seconds since 1970; tests give a fixed one.
    using Clock = std::function<time_t()>;

    // The client is borrowed; it always exists but is initialised only with
    // the streaming feature on.
    explicit AssetMgr(SoundCloudWeb* soundCloud);
    ~AssetMgr() override;
    AssetMgr(const AssetMgr&) = delete;
    AssetMgr& operator=(const AssetMgr&) = delete;

    // ---- life cycle ----
    // Reads "catalog.xml", scans the documents folder (toggle 1), loads the
    // streaming-service store, readies the cache and builds the history tree.
    void initialize(std::shared_ptr<DirectoryMap> folders);
    // initialize in two steps, so that the first frame need not wait for a
    // large library: beginLoading starts the catalog's read on a thread of
    // its own, finishLoading waits for it and does the rest (once). A save
    // between the two finishes the load first.
    void beginLoading(std::shared_ptr<DirectoryMap> folders);
    void finishLoading();
    // One main-thread turn's share of finishLoading, never waiting for the
    // read: the catalog's tracks enter a step at a time (kStepTime), and the
    // turn after the last does the rest. True once loaded.
    bool stepLoading();
    // A quit before the load ended: the read is stopped, and the catalog on
    // disk stays as it is (see AssetDatabaseLocal::abandonLoadingAssetList).
    void abandonLoading();
    bool isLoadPending() const { return m_loadPending; }
    // Whether finishLoading would find the catalog read and not wait for it.
    bool isLoadReady() const { return !m_loadPending || m_database->isAssetListReadDone(); }
    // The whole library on disk (a quit's or a move to the background's
    // save); false when the catalog, a playlist or the streamed tracks'
    // catalog was not written.
    bool saveDatabases();
    // The same before the music folder's first scan is merged: the catalog
    // alone, so the edits made meanwhile are kept. The playlists are not
    // read yet and the merge's removals wait for it.
    bool saveCatalogBeforeFirstScan();
    // The periodic save: what changed since the last write, and the
    // playlists whose write failed; false while something is not on disk.
    // Before the music folder's first scan is merged it writes what the
    // quit's save would: the catalog as read with the edits made since (the
    // playlists are not read yet: only those an edit wrote are tried again).
    bool saveChangedDatabases();
    // Each frame: the periodic save's catalog text goes on a little (see
    // AssetDatabaseLocal::stepCatalogSave), and the tracks a scan removed
    // whose copy is now written leave the library, a few milliseconds'
    // worth at a time (kStepTime); whether either is still under way.
    bool stepChangedDatabasesSave();
    // Waits for the removed tracks' copies being written and lets those
    // tracks leave the library (a quit's save, the next merge, tests).
    void finishRemovingUnseenTracks();
    // Whether tracks left the library that way since the last ask (the
    // lists showing them are made again).
    bool takeUnseenTracksRemoved() { return std::exchange(m_unseenTracksRemoved, false); }
    void purgeUnusedCache();
    // Each frame: a history gone stale (a scan removed tracks, a killed set
    // was given back) is read again on a thread of its own.
    void stepHistoryRead();

    // ---- tracks (false: not found, out left as it was) ----
    bool getAssetProperties(const AssetResID& resID, AssetProperties& out) override;
    void updateAssetProperties(AssetProperties& record);
    bool getAnalysisInfo(const AssetResID& resID, TrackAnalysisInfo& out);
    void setAnalysisInfo(TrackAnalysisInfo& info, int32_t flag);
    bool needsCaching(const AssetResID& resID);
    void touchCachedAsset(const AssetResID& resID);
    zo::vekit::String getAssetCachePath(uint64_t id) const;
    void removeCacheEntry(const zo::vekit::String& name);
    // Grid cue points of a local track (type 1 only), in 100-ns units.
    void shiftGridCuePoints(const AssetResID& resID, int64_t oldPosition, int64_t newPosition);
    bool findAsset(uint64_t id, AssetProperties& out, int32_t type);
    // The persistent id a track saved under id has now: the id its audio
    // moved to in a merge (a file renamed or moved while the application
    // was closed, two files that swapped names), else id itself.
    uint64_t currentTrackID(uint64_t id) const;
    bool findAssetByText(const zo::vekit::String& idText, AssetProperties& out, int32_t type);
    // A local track by guid text, else the client's record of that track id.
    bool getAssetResIDByGuid(const zo::vekit::String& idText, AssetResID& out) const;
    bool findSoundCloudTrack(const AssetResID& resID, StreamObject& out) const;
    void forwardSoundCloudResID(const AssetResID& resID);
    // Lets the store drop a stale analysis; the answer is always false.
    bool notifySoundCloudAsset(const AssetResID& resID);

    // ---- library maintenance ----
    // Merges the music library's scanned tracks by persistent id; true when
    // a track was added. Tracks the scan no longer sees leave the library
    // but are kept with their cues, grids and analysis (RemovedTracks, the
    // folder kRemovedTracksFolder of the private folder) and come back with
    // them when a scan sees their file again.
    static constexpr const char* kRemovedTracksFolder = "RemovedTracks";
    bool mergeLibraryScan(const zo::vekit::SimplePtrArray<AssetProperties*>& scanned);
    // The same in steps, for the main thread: begin takes the scan over, and
    // each frame continueLibraryScanMerge goes on for a few milliseconds
    // (kStepTime), never waiting for the disk (the last scan's removed
    // tracks being written aside, the kept-aside tracks the scan found again
    // read on a thread of their own). Once merged it answers, once, whether
    // a track was added; the result is the same as that of one long step.
    // A merge begun while another is under way ends that one first; a save
    // ends the one under way (its answer is still given).
    void beginLibraryScanMerge(zo::vekit::SimplePtrArray<AssetProperties*> scanned);
    std::optional<bool> continueLibraryScanMerge();
    bool isLibraryScanMergeUnderWay() const { return m_scanMerge != nullptr; }
    // The content key and digest of each track of the music folder, so the
    // scan reads whole files only where it must.
    KnownSongFiles knownSongFiles() const;
    // Reads those of the tracks kept aside; callable on any thread.
    KnownSongFilesReader keptAsideSongFiles() const;
    // Digests read after their scan, kept where the track still holds the
    // content they were read from.
    void storeFileDigests(const KnownSongFiles& digests);
    void mergePlaylists(std::vector<std::shared_ptr<PlaylistData>>& incoming, bool prune);
    void loadPlaylistFiles();
    // Sets each item's analysed flag and the local tracks' file paths.
    void refreshSongLibItems(zo::vekit::SimplePtrArray<SongProcessEntry*>& items);
    // The same for items[first, first + count).
    void refreshSongLibItems(
        const zo::vekit::SimplePtrArray<SongProcessEntry*>& items, std::size_t first, std::size_t count);
    void removeMissingTracks();
    bool addRecording(const AssetProperties& record, const zo::vekit::String& filePath, int32_t& index,
        const zo::vekit::String& historyID);
    void setRecordingInfo(const AssetResID& resID, const zo::vekit::String& title, const zo::vekit::String& filePath);
    void deleteRecording(const AssetResID& resID);
    bool findRecordingBySessionUID(const zo::vekit::Guid& sessionUID, int32_t& index) const;
    // Refills "Current session" from the decks' loads of this session.
    void fillCurrentSessionPlaylist(const std::vector<AssetResID>& loaded);
    void removeFromNowPlaying(int32_t entryID);
    // The tracks of those asset indices join the end of "Now Playing".
    void addToNowPlaying(const std::vector<uint32_t>& assetIndices);
    bool hasPlaylists();
    bool hasHistory() const;
    // The genre view has at least one row.
    bool hasGenres();
    // "Current session" holds at least two entries.
    bool hasSessionPlaylistContent() const;

    // ---- playlist tree ----
    bool getPlaylistAncestors(int32_t runningID, std::vector<int32_t>& ancestors) const;
    bool getPlaylistGlobalTime(int32_t runningID, int64_t& seconds) const;
    bool getPlaylistGuid(int32_t runningID, zo::vekit::Guid& guid) const;
    bool rootHasFolders() const;
    // Records the parent folder of the first playlist and every folder among
    // (and below) the given ones, as running ids, for the folder picker.
    void collectPlaylistNodes(const std::vector<int32_t>& runningIDs);
    bool isOutsideCollectedPlaylists(int32_t runningID) const;

    // ---- playlist edits (through the playlist editor; rows by row number) ----
    // True when an entry moved.
    bool movePlaylistEntry(int32_t listID, int32_t rowNumber, int32_t newPosition, int32_t oldPosition);
    void addAssetsToPlaylist(int32_t listID, int32_t rowNumber, const std::vector<uint32_t>& assetIndices);
    void movePlaylistNodes(
        int32_t sourceListID, int32_t targetListID, int32_t targetRow, const std::vector<uint32_t>& sourceRows);
    void createPlaylist(const zo::vekit::String& name, const std::vector<uint32_t>& assetIndices, uint64_t parentID);
    void createPlaylistFolder(const zo::vekit::String& name, uint64_t parentID);
    void renamePlaylist(int32_t listID, const AssetResID& row, const zo::vekit::String& name);
    void removePlaylistEntry(int32_t listID, int32_t rowNumber);
    // True when the list shows the entries of the "Now Playing" queue.
    bool isNowPlayingList(int32_t listID) const;
    void deletePlaylist(int32_t listID, int32_t rowNumber);
    bool isPlaylistEditable(int32_t listID, int32_t rowNumber) const;

    // ---- cover-art resolution of rows that are no track ----
    bool resolvePlaylistEntryResID(const AssetResID& resID, AssetResID& out) override;
    bool resolveAlbumResID(const AssetResID& resID, AssetResID& out) override;
    // The artwork address the streaming client received for a track.
    bool getArtworkURL(const AssetResID& resID, zo::vekit::String& out, bool large) override;

    // ---- browser lists (ids from 1, never reused; 0 = no list) ----
    int32_t createList(uint32_t type);
    // The list a tapped row leads to; 0 when the parent is unknown.
    int32_t createSubList(int32_t parentID, int32_t rowNumber);
    int32_t createSearchList(uint32_t type, const zo::vekit::String& text);
    int32_t createListByText(const zo::vekit::String& text, uint32_t type);
    // Recommendations of a track (types 1, 9, 11), a recording's track list
    // (type 10); 0 otherwise.
    int32_t createRecommendList(const AssetResID& resID);
    // With scored, also hands out every ranked candidate with its score (for
    // the library tool); the list holds only the chosen ones.
    int32_t createSimilarList(const AssetResID& seed, std::vector<RankedAsset>* scored = nullptr);
    int32_t createRecordingTracklistList(const AssetResID& recording);
    int32_t fillSoundCloudTracksList(const std::vector<AssetResID>& results, int32_t listID);
    int32_t appendSoundCloudResults(int32_t listID, const std::vector<AssetResID>& results, bool morePending);
    void releaseList(int32_t listID);
    void recreateFixedLists();
    // Sorts by a column code (29 .. 44) or, with 43, again by the stored mode.
    void sortList(int32_t listID, uint32_t mode, bool reverse);
    int32_t getSortMode(int32_t listID);
    int32_t listExists(int32_t listID) const;
    bool getListType(int32_t listID, uint32_t& type) const;
    std::size_t getListSize(int32_t listID) const;
    bool getListEntry(int32_t listID, int position, int32_t& rowNumber, AssetResID& resID,
        zo::vekit::String* key = nullptr, zo::vekit::String* detail = nullptr) const;
    zo::vekit::String getListEntryDetail(int32_t listID, int32_t rowNumber) const;
    uint64_t getListEntryID(int32_t listID, int32_t rowNumber) const;
    bool resolveListRow(int32_t listID, int32_t rowNumber, AssetResID& out) const;
    uint64_t getListEntryAsset(int32_t listID, int32_t rowNumber) const;
    bool findRowsOfAsset(int32_t listID, const AssetResID& resID, std::vector<int32_t>& rowNumbers) const;
    bool isListFlagSet(int32_t listID) const;
    bool isNonTrackList(int32_t listID) const;
    bool playlistHasSoundCloudTracks(int32_t listID, int32_t rowNumber) const;
    // The list with that id in the manager's array.
    bool findList(uint32_t listID, AssetList*& out) const;

    // ---- members the session manager and the tests reach ----
    std::shared_ptr<AssetDatabaseLocal> database() const { return m_database; }
    AssetManager* soundCloudStore() const { return m_soundCloudStore.get(); }
    // The borrowed streaming-service client; may be null.
    SoundCloudWeb* soundCloudClient() const { return m_soundCloud; }
    AssetCache& cache() { return *m_cache; }
    std::shared_ptr<AssetDirReader> dirReader() const { return m_dirReader; }
    UserHistory& history() { return m_history; }
    const zo::vekit::SimplePtrArray<AssetList*>& lists() const { return m_lists; }
    PlaylistEditor& editor() { return m_editor; }
    // The collection changed since the last export.
    bool hasChanged() const { return m_editor.hasChanged(); }
    void setChanged(uint8_t changed) { m_editor.setChanged(changed); }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // The clock that ends a frame's step of a scan's merge; tests give one
    // of their own.
    void setStepClock(StepBudget::Clock clock) { m_stepClock = std::move(clock); }
    int32_t fixedListID(uint32_t type) const;

    // Child lists hide missing tracks when this is 0 ("Show Missing Tracks").
    uint8_t m_showMissingTracks = 1;
    // The history sessions are read again (on a thread of their own) before
    // the next history list.
    uint8_t m_historyReloadPending = 1;

protected:
    // The store of streaming-service tracks; tests put a fake in its place.
    virtual std::unique_ptr<AssetManager> createSoundCloudStore();

private:
    AssetStore storeOf(int32_t type) const;
    RemovedTracks* removedTracks();
    // Which other file of the scan holds each displaced track's old audio
    // now, among the files at known paths (two files swapped names).
    bool settleDisplaced(LibraryScanMerge& merge, StepBudget& budget);
    // Whether found, the file at track's path, holds track's audio but is
    // another track's file (twins, the same audio under other tags, that
    // swapped names).
    bool isTwinsFile(LibraryScanMerge& merge, const AssetProperties& track, const AssetProperties& found);
    // The file elsewhere that holds a displaced track's old audio; false
    // when none does.
    bool takeDisplaced(LibraryScanMerge& merge, const AssetProperties& found);
    // Each displaced track takes the cues and analysis of the audio its
    // file holds now, where the library or the kept tracks had them, or
    // loses its own (it is decoded and analysed again; a copy of what it
    // held is kept aside); the analysis results in the profiles folder
    // follow the audio, and the decoded copies of the old audio go.
    bool applyDisplaced(LibraryScanMerge& merge, StepBudget& budget);
    // Groups the displaced tracks whose records change together.
    void groupDisplaced(LibraryScanMerge& merge);
    // The displaced track at index takes its file's tags and the cues and
    // analysis of the audio the file holds now, or loses its own.
    void applyDisplacedAudio(LibraryScanMerge& merge, std::size_t index);
    // The copies of what the displaced tracks held, made so far, go to the
    // kept tracks' files (the tracks stay in the library).
    void keepDisplacedCopies(LibraryScanMerge& merge);
    // The tracks of the keys now live under the ids of their values (their
    // audio moved), all at once.
    void noteMovedTracks(const std::unordered_map<uint64_t, uint64_t>& moves);
    // Null without folders.
    std::unique_ptr<TrackProfileFiles> profileFiles() const;
    // Goes on with the merge under way: as far as a frame's step goes, or,
    // when wait, to its end, waiting for the disk. Whether it is merged.
    bool stepLibraryScanMerge(bool wait);
    // One frame's share (kStepTime on the step clock).
    StepBudget frameStepBudget() const;
    // The local track of that persistent id; null when there is none.
    AssetItem* localTrack(uint64_t persistentID) const;
    // The merge's passes, each going on from where the last step left it
    // until the budget is spent; each answers whether it is done.
    // The scan's tracks at paths the library knows get the scan's tags.
    bool matchAtPath(LibraryScanMerge& merge, StepBudget& budget);
    // The library's tracks not seen at their path, by content.
    bool indexLostTracks(LibraryScanMerge& merge, StepBudget& budget);
    // The scan's other files: moved or retagged tracks keep their record
    // under their new id; the rest are new (merge.unknown).
    bool matchElsewhere(LibraryScanMerge& merge, StepBudget& budget);
    // Asks for the kept-aside tracks among the scan's new files and the
    // displaced tracks' files.
    void findKeptAsideTracks(LibraryScanMerge& merge);
    // The new files join the library, those it had removed with what they
    // held (merge.kept: their kept copies; merge.match: which new file each
    // moved one is).
    bool addNewTracks(LibraryScanMerge& merge, StepBudget& budget);
    // The tracks the scan no longer saw (a recording whose file is gone
    // leaves at once).
    bool findGoneTracks(LibraryScanMerge& merge, StepBudget& budget);
    // Copies of those tracks are kept aside (written on a thread of its
    // own); once they are on disk the tracks leave the library.
    bool keepGoneTracks(LibraryScanMerge& merge, StepBudget& budget);
    // Removes the tracks whose copy was written, as far as the budget goes
    // (all, waiting for the writes, when wait); whether a write or a
    // removal is still to come.
    bool enterKeptAside(bool wait, StepBudget& budget);
    bool getLocalProperties(int32_t index, AssetProperties& out) const;

    AssetList& appendNewList(uint32_t type);
    AssetList* listByID(int32_t listID) const;
    // Before a history list is made: the history folder's last read, once
    // ended, becomes the history; a list made while it is under way shows
    // the history as read before.
    void reloadHistoryIfPending();
    // A temporary list of the source's type: the rows whose search text holds
    // every word of text. It enters the array; the caller releases it.
    AssetList* createFilteredList(int32_t sourceID, const zo::vekit::String& text);
    void appendSearchSection(
        AssetList& target, int32_t sourceID, const zo::vekit::String& section, const zo::vekit::String& text, int kind);
    static void appendMoreRow(AssetList& target, const zo::vekit::String& section, int kind);
    bool fillHistoryList(AssetList& list, const zo::vekit::String& keyText);

    // Recommendation candidates from the source rows, narrowed by tempo.
    void gatherCandidates(
        const AssetProperties& seed, const AssetList& source, std::vector<std::unique_ptr<RankedAsset>>& out);
    void collectNeighbours(const AssetProperties& seed, std::vector<uint64_t>& nearIDs, std::vector<uint64_t>& farIDs);

    void collectFolderTree(const PlaylistData& folder, std::vector<uint64_t>& visited);

    time_t now() const { return m_clock ? m_clock() : time(nullptr); }

    std::shared_ptr<AssetDatabaseLocal> m_database;
    std::unique_ptr<AssetManager> m_soundCloudStore;
    // The same store as the SoundCloud store that starts the list requests;
    // null when a test put another store in its place.
    SoundCloudAssetManager* m_soundCloudLists = nullptr;
    PlaylistEditor m_editor;
    std::unique_ptr<AssetCache> m_cache;
    std::shared_ptr<AssetDirReader> m_dirReader;
    SoundCloudWeb* m_soundCloud; // borrowed
    std::shared_ptr<DirectoryMap> m_folders;
    // The tracks scans removed, kept for their return; made on first use.
    std::unique_ptr<RemovedTracks> m_removedTracks;
    // A merge of a scan under way (see beginLibraryScanMerge).
    std::unique_ptr<LibraryScanMerge> m_scanMerge;
    // The history folder's read under way or not yet taken.
    std::future<std::vector<std::shared_ptr<PlaylistData>>> m_historyRead;
    // A frame's step of a merge, or of the removal of the tracks it no
    // longer saw: a quarter of a frame at 60 Hz.
    static constexpr std::chrono::milliseconds kStepTime { 4 };
    StepBudget::Clock m_stepClock = [] { return std::chrono::steady_clock::now(); };
    // Copies of removed tracks being written; the persistent ids of those
    // that leave the library once their copy is on disk.
    struct KeptAside {
        std::shared_future<bool> written;
        std::vector<uint64_t> persistentIDs;
        // How many of them were looked at (removed, or gone already).
        std::size_t entered = 0;
        bool removedAny = false;
    };
    std::vector<KeptAside> m_keptAside;
    // Kept tracks given back to the library: their copies are taken out of
    // the kept files once a catalog write started after their return
    // (number `after` + 1 or later) is on disk.
    struct GivenBack {
        std::set<uint64_t> persistentIDs;
        uint64_t after = 0;
    };
    std::vector<GivenBack> m_givenBack;
    // Starts dropping the copies of tracks now on disk in the catalog.
    void dropGivenBackCopies();
    // The decoded copies and analysis results of tracks kept aside past
    // their time go, at most limit tracks' a call (unless a track of that id
    // is in the library again).
    void discardExpiredTracks(std::size_t limit);
    // A frame's share: each is a few small files removed.
    static constexpr std::size_t kExpiredTracksPerStep = 8;
    std::vector<uint64_t> m_expiredTracks;
    // Where merges moved tracks to: old persistent id -> new one.
    std::unordered_map<uint64_t, uint64_t> m_movedTracks;
    bool m_unseenTracksRemoved = false;
    int32_t m_nextListID = 1;
    bool m_loadPending = false;
    zo::vekit::SimplePtrArray<AssetList*> m_lists;
    int32_t m_fixedAlbumsID = 0;
    int32_t m_fixedArtistsID = 0;
    int32_t m_fixedTracksID = 0;
    int32_t m_fixedPlaylistsID = 0;
    UserHistory m_history;
    std::vector<int32_t> m_collectedPlaylistIds;
    Clock m_clock;
};

} // namespace zo::kesk
