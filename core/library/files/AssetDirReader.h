#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <vector>

#include "core/library/records/AssetItem.h"
#include "core/library/records/PlaylistData.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class AssetDatabaseLocal;

// The application's own folders: creates the media folder layout and the
// caches, imports audio files of the documents folder (feature toggle 1),
// turns files into assets of the local database, reads the playlist files
// and builds the history tree: recent sessions as "Today, 14:05" or
// "Yesterday, 09:30", older ones in month and year folders. Main thread only;
// the history's read may run on a thread of its own.
class AssetDirReader {
public:
    static constexpr uint64_t kHistoryRootID = 1111111111;
    static constexpr long kRecentSeconds = 5L * 86400;
    // The current time in seconds since 1970; tests give a fixed one.
    using Clock = std::function<time_t()>;

    AssetDirReader();
    virtual ~AssetDirReader() = default;
    AssetDirReader(const AssetDirReader&) = delete;
    AssetDirReader& operator=(const AssetDirReader&) = delete;

    // Stores both and creates the folders (mode 0775, errors ignored): the
    // media folder, its six sub-folders, then the caches' "Media" and "SongData".
    void initialize(std::shared_ptr<zo::kesk::DirectoryMap> directoryMap, std::weak_ptr<AssetDatabaseLocal> database);
    // With toggle 1 set, merges the audio files of the documents folder.
    void scanFolders();
    // New items for the audio files of the documents folder, in listing order.
    void scanDocuments(std::vector<std::unique_ptr<AssetItem>>& out);
    // An item for an audio file of an accepted extension; false otherwise.
    bool makeAssetItem(const zo::vekit::String& path, std::unique_ptr<AssetItem>& out) const;
    // The smallest id from 1 that no asset and none of taken uses.
    uint64_t newPersistentID(const std::set<uint64_t>& taken = {}) const;
    // The path relative to the data root or the home folder; else (logged)
    // the bare file name.
    zo::vekit::String getRelativePath(const zo::vekit::String& path) const;
    bool addAsset(const AssetProperties& record, const zo::vekit::String& filePath, int32_t& index);
    bool addRecording(const AssetProperties& record, const zo::vekit::String& filePath, int32_t& index,
        const zo::vekit::String& historyID);
    void loadPlaylistFiles();
    // Builds the history list and makes it the database's; false without a database.
    bool buildHistoryTree();
    // The flat history list of the history folder's files (every node once,
    // the tree given by parent ids and child entries).
    std::vector<std::shared_ptr<PlaylistData>> buildHistoryList() const;
    // The same list of the sets in folder, at time now; callable on any thread.
    static std::vector<std::shared_ptr<PlaylistData>> readHistoryList(const zo::vekit::String& folder, time_t now);
    // buildHistoryList on a thread of its own: a history of hundreds of sets
    // takes the disk a while to read.
    std::future<std::vector<std::shared_ptr<PlaylistData>>> readHistoryListInBackground() const;
    // What reads the history list (readHistoryList); tests give one they hold.
    using HistoryReader
        = std::function<std::vector<std::shared_ptr<PlaylistData>>(const zo::vekit::String& folder, time_t now)>;
    void setHistoryReader(HistoryReader reader) { m_historyReader = std::move(reader); }

    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    static std::shared_ptr<PlaylistData> makeHistoryEntry(const PlaylistData& playlist, uint64_t parentID);
    static std::shared_ptr<PlaylistData> findMonthFolder(
        const std::vector<std::shared_ptr<PlaylistData>>& list, time_t time);
    static std::shared_ptr<PlaylistData> findYearFolder(
        const std::vector<std::shared_ptr<PlaylistData>>& list, time_t time);
    static std::shared_ptr<PlaylistData> makeMonthFolder(time_t time, uint64_t parentID);
    static std::shared_ptr<PlaylistData> makeYearFolder(time_t time, uint64_t parentID);
    static std::shared_ptr<PlaylistData> makeFolder(time_t time, uint64_t parentID, const zo::vekit::String& name);
    static void fileInMonthFolder(
        std::vector<std::shared_ptr<PlaylistData>>& list, const PlaylistData& playlist, time_t time, uint64_t parentID);
    std::unique_ptr<AssetItem> makeAsset(const AssetProperties& record, const zo::vekit::String& filePath) const;

    std::shared_ptr<zo::kesk::DirectoryMap> m_directoryMap;
    std::weak_ptr<AssetDatabaseLocal> m_database;
    Clock m_clock;
    HistoryReader m_historyReader = readHistoryList;
};

} // namespace zo::kesk
