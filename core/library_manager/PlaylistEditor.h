#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vekit/base/AssetResID.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class AssetDatabaseLocal;
class AssetList;
struct AssetListEntry;

// Edits the application's own playlists as the browser names them: a
// browser list and a row of it (the entry's row index), turned into the
// playlist's id text for the local database, which changes the playlist and
// rewrites its file. Keeps the one changed flag that tells the session that
// the collection must be exported again, and the sort mode of each
// playlist's lists. Every operation does nothing (queries answer false or 0)
// once the database is gone. Held by value by the asset manager. Main
// thread only.
class PlaylistEditor {
public:
    // Finds a browser list by id; null when there is none. Calling an unset
    // lookup throws std::bad_function_call.
    using ListLookup = std::function<AssetList*(int32_t listId)>;

    PlaylistEditor() = default;
    PlaylistEditor(ListLookup findList, std::weak_ptr<AssetDatabaseLocal> database);

    // The browser list type of the "Now Playing" queue's entries.
    static constexpr uint32_t kNowPlayingListType = 20;

    // Moves the playlist's entry at oldPosition to newPosition; the row names
    // the playlist. A list of the queue's entries (row unused) moves in the
    // queue, which is no change of the collection. True when an entry moved.
    bool movePlaylistEntry(int32_t listId, int32_t row, int32_t newPosition, int32_t oldPosition);
    // Appends the tracks (local database indices) to the row's playlist.
    void addAssetsToPlaylist(int32_t listId, int32_t row, const std::vector<uint32_t>& assetIndices);
    // Moves the playlists and folders of the source rows into the folder of
    // the target row, in row order. Not a change of the collection.
    void movePlaylistNodes(
        int32_t sourceListId, int32_t targetListId, int32_t targetRow, const std::vector<uint32_t>& sourceRows);
    // Parent id 0 is the root folder.
    void createPlaylist(const zo::vekit::String& name, const std::vector<uint32_t>& assetIndices, uint64_t parentID);
    void createPlaylistFolder(const zo::vekit::String& name, uint64_t parentID);
    // The first row of the list with that resource id names the playlist.
    void renamePlaylist(int32_t listId, const AssetResID& row, const zo::vekit::String& name);
    // Removes the row's entry from the playlist the list shows (its title
    // is the playlist's id text), or from the queue when the list shows the
    // queue's entries. List id 0 with no such list names "Now Playing"
    // while its running id is 0. Neither queue case is a change of the
    // collection.
    void removePlaylistEntry(int32_t listId, int32_t row);
    // True when the list shows the entries of the "Now Playing" queue.
    bool isNowPlayingList(int32_t listId) const;
    // Deletes the playlist or folder of the row with everything below it,
    // and its file in the playlists folder. Only playlist and folder rows
    // whose key is an id text are acted on: any other row's key may be tag
    // text from the user's files, which must never name a file to remove.
    void deletePlaylist(int32_t listId, int32_t row, const std::shared_ptr<DirectoryMap>& folders);
    // True when the list or row is unknown (a list already released).
    bool isPlaylistEditable(int32_t listId, int32_t row) const;
    // The mode stored for the playlist whose entries the list shows.
    int32_t getSortMode(int32_t listId) const;
    void setSortMode(int32_t listId, int32_t mode);

    // 1 from construction, so the first export after start-up always runs.
    bool hasChanged() const { return m_changed != 0; }
    void setChanged(uint8_t changed) { m_changed = changed; }

private:
    // The entry of the list with that row index; null when either is unknown.
    AssetListEntry* findRow(int32_t listId, int32_t row) const;

    ListLookup m_findList;
    std::weak_ptr<AssetDatabaseLocal> m_database;
    uint8_t m_changed = 1;
};

} // namespace zo::kesk
