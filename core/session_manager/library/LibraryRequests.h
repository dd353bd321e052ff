#pragma once

#include <cstdint>
#include <vector>

#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class AssetMgr;
class LibrarySessionLink;
class SessionServices;

// The screens' playlist edits and list queries (rows by list id and row
// number), forwarded to the asset library with the messages that refresh
// the browser.
class LibraryRequests {
public:
    LibraryRequests(SessionServices& session, AssetMgr& assets, LibrarySessionLink& link);

    void deletePlaylistAtRow(int32_t listId, int32_t row);
    // Ids are asset indices; with a source list, row numbers of that list.
    void insertAssetsIntoPlaylist(int32_t listId, int32_t row, const std::vector<uint32_t>& ids, int32_t sourceList);
    void insertAssetIntoPlaylist(int32_t listId, int32_t row, uint32_t id);
    // The tracks join the end of "Now Playing", the automatic player's
    // queue (ids as for insertAssetsIntoPlaylist), and a running player
    // reads it again.
    void queueForAutomaticMode(const std::vector<uint32_t>& ids, int32_t sourceList);
    void movePlaylistEntries(
        int32_t listId, int32_t targetListId, int32_t targetRow, const std::vector<uint32_t>& rows);
    void deletePlaylists(const std::vector<int32_t>& rows);
    void createPlaylistWithAssets(const zo::vekit::String& name, const std::vector<uint32_t>& ids, int32_t sourceList,
        int32_t parentList, int32_t parentRow);
    void createPlaylist(const zo::vekit::String& name, uint32_t assetIndex, int32_t parentList, int32_t parentRow);
    void createPlaylistFolder(const zo::vekit::String& name, int32_t parentList, int32_t parentRow);
    void renamePlaylist(int32_t listId, const AssetResID& row, const zo::vekit::String& name);
    // The playlist's ancestor path; false for an unknown list.
    bool getListAssetIds(int32_t listId, std::vector<int32_t>& ids);
    zo::vekit::String getListEntryDetail(int32_t listId, int32_t row) const;
    zo::vekit::String getAssetTitle(const AssetResID& asset);

private:
    // `kUIMsgPlaylistsChanged`, `kUIMsgTrackListsChanged` and `kUIMsgPlaylistsExist` {"enable" = the library has
    // genres}.
    void postPlaylistTreeChanged();
    // Row numbers of sourceList as asset indices (unchanged without a list).
    std::vector<uint32_t> resolveListAssets(const std::vector<uint32_t>& ids, int32_t sourceList) const;

    SessionServices& m_session;
    AssetMgr& m_assets;
    LibrarySessionLink& m_link;
};

} // namespace zo::kesk
