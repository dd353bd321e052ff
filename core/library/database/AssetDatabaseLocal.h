#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "core/library/database/AssetDatabase.h"
#include "core/library/database/AssetList.h"
#include "core/library/database/AssetLookupIndex.h"
#include "core/library/database/StepBudget.h"
#include "core/library/files/AssetListFile.h"
#include "core/library/files/PlaylistDeletionTracker.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/AssetProperties.h"
#include "core/library/records/PlaylistData.h"
#include "core/library/records/PlaylistItem.h"
#include "vekit/base/Guid.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/base/TrackAnalysisInfo.h"

namespace zo::vekit {
class BackgroundFileWriter;
}

namespace zo::kesk {

class DirectoryMap;

// The running id of "Now Playing".
constexpr int32_t kNowPlayingRunningID = -3;

// The in-memory database of every local track (music library, the
// application's folders, recordings, substitutes for lost playlist entries)
// and of the playlist tree with its files. A track's resource index is its
// slot in m_assetsByIndex: given when it enters, stable while it stays,
// reused (last freed first) after removal; index 0 is a placeholder that
// names no track. Every change to one of the application's own playlists is
// written to its playlist file at once. Main thread only.
class AssetDatabaseLocal : public AssetDatabase {
public:
    AssetDatabaseLocal();
    ~AssetDatabaseLocal() override;

    AssetDatabaseLocal(const AssetDatabaseLocal&) = delete;
    AssetDatabaseLocal& operator=(const AssetDatabaseLocal&) = delete;

    // Keeps the folder map, reads the deletion records and makes "Current
    // session" and "Now Playing".
    void initialize(std::shared_ptr<DirectoryMap> folders);

    // Reads "catalog.xml" and enters its tracks in file order, file paths
    // rebuilt under the home folder (recordings) or the data root. A file that
    // exists but is not an asset list is first renamed aside (one log line),
    // so that the next save cannot overwrite it. False when nothing was read.
    // After beginLoadingAssetList it waits for that read and enters its
    // tracks; otherwise it reads on the caller's thread.
    bool loadAssetList();
    // Starts reading "catalog.xml" on a thread of its own, so that the
    // application can draw while a large library is read; the tracks enter
    // the database only in loadAssetList or stepLoadingAssetList, on the
    // main thread. A save waits for the read first: the library on disk is
    // never replaced by one not yet read.
    void beginLoadingAssetList();
    // A read begun whose tracks have not all entered.
    bool isLoadingAssetList() const { return m_pendingRead.valid() || m_readToEnter != nullptr; }
    // Whether loadAssetList can enter the read begun without waiting (also
    // when none was begun).
    bool isAssetListReadDone() const;
    // The main thread's share of the read begun: once it is read (never
    // waiting for it), its tracks enter in file order as far as the budget
    // goes. True once all have entered; loadAssetList then answers at once.
    bool stepLoadingAssetList(StepBudget& budget);
    // A quit before the library has entered: the read is stopped and joined,
    // its tracks dropped, and the catalog on disk is never written by this
    // database, which holds only part of it or nothing.
    void abandonLoadingAssetList();

    // What reads the catalog: readAssetListFile, or a test's stand-in.
    // Called on the reading thread with the catalog path, the recordings
    // folder, the media folder and a flag set when the read is abandoned.
    using CatalogReader = std::function<bool(const zo::vekit::String&, const zo::vekit::String&,
        const zo::vekit::String&, std::vector<AssetItem*>&, const std::atomic<bool>&)>;
    void setCatalogReader(CatalogReader reader) { m_catalogReader = std::move(reader); }

    // ---- tracks ----
    void addAssets(const std::vector<AssetItem*>& items);
    int32_t addAsset(AssetItem* item);
    // Enters the scanned items whose file name no asset has; on return the
    // vector holds the skipped items, which stay the caller's.
    void mergeScannedAssets(std::vector<AssetItem*>& scanned);
    bool getAssetProperties(int32_t index, AssetProperties& out) const;
    bool findAssetByPersistentID(uint64_t persistentID, AssetProperties& out) const;
    bool getIndexByPersistentID(uint64_t persistentID, int32_t& index) const;
    bool findAssetByUUID(const boost::uuids::uuid& uuid, AssetProperties& out) const;
    bool getIndexByGuid(const zo::vekit::String& guid, int32_t& index) const;
    uint64_t getPersistentID(int32_t index) const;
    int32_t findIndexByAlbumPersistentID(uint64_t albumID) const;
    // Same title, artist and track number, durations at most 2 ms apart;
    // recordings and missing tracks never match.
    bool findMatchingAsset(const AssetProperties& probe, AssetProperties& out) const;
    // The same, among the tracks accept takes.
    bool findMatchingAsset(const AssetProperties& probe, AssetProperties& out,
        const std::function<bool(const AssetProperties&)>& accept) const;
    bool updateAssetProperties(const AssetProperties& record, bool rekey);
    void copyMediaLibraryTags(int32_t index, const AssetProperties& source);
    bool getAnalysisInfo(int32_t index, TrackAnalysisInfo& info) const;
    void setAnalysisInfo(const TrackAnalysisInfo& info, bool stamp);
    // Entries of every playlist that point at the track are dropped; those of
    // the history, "Current session" and "Now Playing" are detached (they
    // keep the track's ids and texts but no longer point at it).
    void removeAsset(int32_t index);
    void removeMissingAssets();
    std::set<boost::uuids::uuid> collectMissingAssetUUIDs() const;
    bool isMissing(int32_t index) const;
    bool isRecording(int32_t index) const;
    // Whether any track is the library's own: neither a recording nor missing.
    bool hasLibraryTracks() const;
    bool hasExistingRecording() const;
    void setRecordingInfo(int32_t index, const zo::vekit::String& title, const zo::vekit::String& filePath,
        const zo::vekit::String& fileName);
    bool findRecordingBySessionUID(const zo::vekit::Guid& sessionUID, int32_t& index) const;
    // Moves the grid cues by to − from (100-ns units) folded into half a bar.
    void shiftGridCuePoints(int32_t index, int64_t from, int64_t to);
    // "catalog.xml", every saved playlist and "DeletedPlaylists.xml"; with a
    // file writer, returns once it has written everything queued (bounded).
    // The same as saveFiles.
    bool save() override;
    // save, answering false when the catalog, a playlist or the deletion
    // records could not be written (the playlist writers log their own
    // failures).
    bool saveFiles();
    // "catalog.xml" alone, written now: a save before the music folder's
    // first scan is merged, whose playlists are not read yet. False when it
    // was not written.
    bool saveCatalogFile();
    // Playlist files are queued on writer from here on (borrowed; it outlives
    // the database or is reset to null first), so an edit never waits for
    // the disk; null writes them at once, as the tools do.
    void setFileWriter(zo::vekit::BackgroundFileWriter* writer) { m_fileWriter = writer; }
    // The periodic save: the catalog when its text changed since the last
    // write (on a thread of its own, see saveCatalogInBackground), and the
    // playlists whose write failed. False while anything is still not on
    // disk as far as is known: a catalog write, or a queued playlist write,
    // that failed is told at the next period (errno is its cause).
    bool saveChangedFiles();
    // Each frame: the periodic save's catalog text goes on for a few
    // milliseconds; a track added or removed meanwhile starts it again.
    // Whether a catalog save is still under way.
    bool stepCatalogSave();
    // Ends the periodic save's catalog save: the text still to build is
    // built, the write waited for and its outcome taken in (every other save
    // does this first).
    void finishCatalogWrite();
    // Catalog writes started so far, and the last of them known to be on
    // disk (0: none): what a write started after a change holds is on disk
    // once catalogWrittenUpTo() passes catalogWritesStarted() as it was then.
    uint64_t catalogWritesStarted() const { return m_catalogWritesStarted; }
    uint64_t catalogWrittenUpTo() const { return m_catalogWrittenUpTo; }
    bool hasUnsavedPlaylists() const { return !m_unsavedPlaylists.empty(); }

    std::size_t assetCount() const { return m_assets.count(); }
    const zo::vekit::SimplePtrArray<AssetItem*>& assets() const { return m_assets; }
    AssetItem* assetAt(int32_t index) const;
    const std::vector<int32_t>& freeIndices() const { return m_freeIndices; }
    PlaylistDeletionTracker& deletionTracker() { return m_deletionTracker; }

    // ---- playlists ----
    void createRootFolder();
    // False when the file could not be written; with a file writer, the file
    // is queued (true) and its outcome taken at the next periodic save (a
    // playlist unsaved stays so until a write of it is known to have landed).
    bool writePlaylistFile(const std::shared_ptr<PlaylistData>& node);
    void deletePlaylistFile(const std::shared_ptr<PlaylistData>& node);
    zo::vekit::String playlistFilePath(const PlaylistData& node) const;
    std::vector<std::shared_ptr<PlaylistData>>& getPlaylists() { return m_playlists; }
    std::vector<std::shared_ptr<PlaylistData>>& getHistoryPlaylists() { return m_historyPlaylists; }
    std::shared_ptr<PlaylistData> getRootFolder() const { return m_rootItem->m_node; }
    std::shared_ptr<PlaylistData> getNowPlaying() const { return m_nowPlaying; }
    std::shared_ptr<PlaylistData> getCurrentSession() const { return m_currentSession; }
    std::shared_ptr<PlaylistData> findPlaylistByID(uint64_t id) const;
    std::shared_ptr<PlaylistData> findPlaylistByRunningID(int32_t runningID) const;
    std::shared_ptr<PlaylistItem> findItemByID(uint64_t id) const;
    // Parent id 0 is the root. Null (nothing made) when the parent is unknown.
    std::shared_ptr<PlaylistData> createPlaylist(
        const zo::vekit::String& name, const std::vector<int32_t>& assetIndices, uint64_t parentID);
    std::shared_ptr<PlaylistData> createPlaylistFolder(const zo::vekit::String& name, uint64_t parentID);
    zo::vekit::String makeUniquePlaylistName(const zo::vekit::String& name, uint64_t parentID, bool folder) const;
    bool isPlaylistNameTaken(const zo::vekit::String& name, uint64_t parentID, bool folder) const;
    bool renamePlaylist(const zo::vekit::String& idText, const zo::vekit::String& name);
    bool addAssetsToPlaylist(const zo::vekit::String& idText, const std::vector<int32_t>& assetIndices, bool stamp);
    bool movePlaylistEntry(const zo::vekit::String& idText, uint32_t to, uint32_t from);
    void removePlaylistEntry(const zo::vekit::String& idText, int32_t entryID);
    void removeFromNowPlaying(int32_t entryID);
    // Moves the "Now Playing" entry at from to to (positions in its order);
    // false when either is outside it. Nothing is written, nothing stamped.
    bool moveNowPlayingEntry(uint32_t to, uint32_t from);
    // Appends the tracks of those asset indices to "Now Playing", in order;
    // an unknown index is skipped. Nothing is written: the list lives for
    // the run, as the automatic player's queue.
    void addToNowPlaying(const std::vector<int32_t>& assetIndices);
    void clearNowPlaying();
    int32_t getNowPlayingPlaylistID() const { return m_nowPlaying ? m_nowPlaying->m_runningID : 0; }
    int32_t getCurrentSessionPlaylistID() const { return m_currentSession ? m_currentSession->m_runningID : 0; }
    // Deletes the playlist or folder with its sub-tree, records each deletion
    // and removes each file. The root folder is refused.
    void deletePlaylist(uint64_t id);
    // Refused (nothing changes) when the new parent is unknown, not a folder,
    // the node itself or one of its descendants.
    bool movePlaylistNode(uint64_t newParentID, uint64_t id);
    bool isPlaylistEditable(const zo::vekit::String& idText) const;
    bool isPlaylistFolder(int32_t runningID) const;
    bool isHistoryFolder(int32_t runningID) const;
    int32_t getPlaylistSortMode(const zo::vekit::String& idText) const;
    void setPlaylistSortMode(const zo::vekit::String& idText, int32_t mode);
    int32_t getPlaylistDepth(int32_t runningID) const;
    bool getPlaylistAncestors(int32_t runningID, std::vector<int32_t>& ancestors) const;
    bool getPlaylistGlobalTime(int32_t runningID, int64_t& seconds) const;
    bool getPlaylistGuid(int32_t runningID, zo::vekit::Guid& guid) const;
    void mergePlaylists(std::vector<std::shared_ptr<PlaylistData>>& incoming, bool prune);
    void resolvePlaylistItem(const std::shared_ptr<PlaylistItem>& item, bool inFolder);
    void resolveAllPlaylistItems();
    // Track entries still unattached that name a track by the id it had
    // before it was found moved take its id now (currentID maps an old id
    // to it) and are attached; each playlist so changed is written again,
    // since the old id names no track at the next start.
    void followMovedTracks(const std::function<uint64_t(uint64_t)>& currentID);
    void replacePlaylistEntryUUID(const boost::uuids::uuid& oldUUID, const boost::uuids::uuid& newUUID);
    void indexPlaylistsByUUID();
    void restorePlaylistRunningIDs(bool restore);

    // ---- browser views ----
    // Appends the rows of a list type (0 to 20) and puts them in order; key
    // and text select what is listed. With hideMissing, playlist entries of
    // missing tracks are left out and *leftOut (when given) is set.
    void buildList(
        uint32_t type, AssetList& list, int32_t key, const zo::vekit::String& text, bool hideMissing, bool* leftOut);
    // Recomputes the rows' sort texts and keys for a column code (29 artist,
    // 31 album, 33 title, 35 tempo, 37 album and track, 39 key, 41 list
    // position, 44 modification time) and sorts the list.
    void sortList(AssetList& list, uint32_t code, const bool* reversed);
    void fillPlaylistList(const std::shared_ptr<PlaylistData>& playlist, AssetList& list, bool hideMissing,
        bool* leftOut, bool historyStyle);
    void fillFolderTree(const std::shared_ptr<PlaylistData>& folder, AssetList& list);
    // The track a row stands for: types 1, 9, 10 by index, type 5 through the
    // entry of the playlist whose id is ownerKey.
    bool resolveAsset(const AssetResID& id, uint64_t ownerKey, AssetItem*& out) const;

private:
    // Writes "catalog.xml"; unless always, only when its text changed. The
    // text is built and written on a thread of its own while the caller waits.
    bool saveCatalog(bool always);
    // The periodic save's catalog: its text is built a few milliseconds'
    // worth of tracks at a time (stepCatalogSave), then compared with the
    // last one written and written, when it differs, on a thread of its
    // own. One save at a time; a period that finds one still going starts
    // none. False when the last write that ended failed.
    bool saveCatalogInBackground();

    bool isValidIndex(int32_t index) const;
    bool isLibraryTrack(const AssetItem& item) const;
    void fillFolderTree(const std::shared_ptr<PlaylistData>& folder, AssetList& list, std::set<uint64_t>& visited);
    void addHistoryRows(AssetList& list);
    // A missing track standing for a history entry whose track is gone.
    AssetItem* makeSubstituteAsset(PlaylistItem& entry);
    void enterAsset(AssetItem* item);
    std::shared_ptr<PlaylistData> findOwnPlaylist(const zo::vekit::String& idText) const;
    std::shared_ptr<PlaylistData> makeNode(const zo::vekit::String& name, uint64_t parentID, bool folder);
    // Puts a node made by makeNode under its parent and writes both files.
    void enterNewNode(const std::shared_ptr<PlaylistData>& node);
    bool isRootFolder(const PlaylistData& node) const;
    // Whether ancestor lies on the parent-id walk up from node (node included).
    bool isSelfOrAncestor(uint64_t ancestorID, const PlaylistData& node) const;
    void collectDeletions(uint64_t id, std::vector<std::size_t>& positions, std::set<uint64_t>& visited,
        std::shared_ptr<PlaylistData>& outerParent);
    void detachEntriesOf(const AssetItem* asset, PlaylistData& node);

    zo::vekit::SimplePtrArray<AssetItem*> m_assets;
    std::vector<int32_t> m_freeIndices;
    std::vector<AssetItem*> m_assetsByIndex;
    std::shared_ptr<DirectoryMap> m_directoryMap;
    std::shared_ptr<PlaylistItem> m_rootItem;
    std::vector<std::shared_ptr<PlaylistData>> m_playlists;
    std::vector<std::shared_ptr<PlaylistData>> m_historyPlaylists;
    std::shared_ptr<PlaylistData> m_currentSession;
    std::shared_ptr<PlaylistData> m_nowPlaying;
    zo::vekit::String m_deletedPlaylistsPath;
    PlaylistDeletionTracker m_deletionTracker;
    std::map<uint64_t, int32_t> m_indexByPersistentID;
    // Follows every change the database makes to a record's UUID or title.
    AssetLookupIndex m_lookup;
    std::map<boost::uuids::uuid, int32_t> m_savedRunningIDs;
    // What the catalog held when last written (hash of its text).
    std::size_t m_savedCatalogFingerprint = 0;
    bool m_catalogSaved = false;
    struct CatalogWrite {
        std::size_t fingerprint = 0;
        bool written = false;
        int error = 0; // errno of a failed write
        uint64_t number = 0; // of catalogWritesStarted
    };
    uint64_t m_catalogWritesStarted = 0;
    uint64_t m_catalogWrittenUpTo = 0;
    std::future<CatalogWrite> m_catalogWrite;
    // The periodic save's text under way: built up to m_assets[m_catalogNext],
    // with the tracks as they were when each was reached.
    std::unique_ptr<AssetListTextSteps> m_catalogText;
    std::size_t m_catalogNext = 0;
    // Counts tracks added and removed, so that a text under way never skips
    // or repeats one.
    uint64_t m_assetListChanges = 0;
    uint64_t m_catalogTextChanges = 0;
    // errno of the last catalog write that failed, until a period tells it.
    int m_catalogWriteError = 0;
    void startCatalogWrite(std::string text);
    CatalogReader m_catalogReader;
    struct CatalogRead {
        bool read = false;
        std::vector<AssetItem*> items;
    };
    std::future<CatalogRead> m_pendingRead;
    // Set to stop the read under way (shared with its thread).
    std::shared_ptr<std::atomic<bool>> m_readStop;
    // The read taken from its thread whose tracks are entering, from
    // m_readEnteredCount on.
    std::unique_ptr<CatalogRead> m_readToEnter;
    std::size_t m_readEnteredCount = 0;
    // What the read begun gave once entered before the owner's load (by a
    // save, or by the steps).
    std::optional<bool> m_readEnteredBySave;
    // The read was abandoned: the catalog on disk is kept as it is.
    bool m_readAbandoned = false;
    // The catalog's read, ready to run on any thread (it owns its paths).
    std::function<CatalogRead()> readCatalog() const;
    std::vector<std::shared_ptr<PlaylistData>> m_unsavedPlaylists;
    zo::vekit::BackgroundFileWriter* m_fileWriter = nullptr;
    // Playlists queued on the file writer whose outcome is not taken yet.
    std::vector<std::shared_ptr<PlaylistData>> m_queuedPlaylists;
    // Takes the outcomes of the queued playlist writes: a failed one is
    // marked unsaved, to be tried again. Answers the errno of the first
    // failure, 0 when none failed.
    int takePlaylistWriteOutcomes();
};

} // namespace zo::kesk
