// The screens' playlist edits forwarded to the asset library with the
// messages that refresh the browser.

#include "core/session_manager/library/LibraryRequests.h"

#include "core/library/records/AssetProperties.h"
#include "core/library_manager/AssetMgr.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/library/LibrarySessionLink.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

constexpr const char* kLibraryDefaultPlaylistName = "New Playlist";
constexpr const char* kLibraryDefaultFolderName = "New Folder";

String playlistNameOrDefault(const String& name, const char* fallback)
{
    return name.isEmpty() ? String(fallback) : name;
}

} // namespace

LibraryRequests::LibraryRequests(SessionServices& session, AssetMgr& assets, LibrarySessionLink& link)
    : m_session(session)
    , m_assets(assets)
    , m_link(link)
{
}

// --- Playlist edits ----------------------------------------------------------------

void LibraryRequests::postPlaylistTreeChanged()
{
    // Called after an edit, not before it: hasGenres is asked here, and its answer has to describe
    // the library as the edit left it.
    m_session.postUIMessageId(kUIMsgPlaylistsChanged);
    m_session.postUIMessageId(kUIMsgTrackListsChanged);
    UIMessage genres(kUIMsgPlaylistsExist);
    genres.set(UIKey::kEnable, m_assets.hasGenres());
    m_session.postUIMessage(genres);
}

// The meaning of ids depends on sourceList: with 0 they are asset indexes already and pass
// through, otherwise they are rows of that list. Rows {4, 2} of list 7 give the asset of row 4,
// then that of row 2. Order and duplicates are kept, and no row is dropped, so the result is as
// long as the input.
std::vector<uint32_t> LibraryRequests::resolveListAssets(const std::vector<uint32_t>& ids, int32_t sourceList) const
{
    if (sourceList == 0)
        return ids;
    std::vector<uint32_t> assets;
    assets.reserve(ids.size());
    for (const uint32_t row : ids) {
        // The low half of the 64-bit id is the library's asset index.
        const uint64_t asset = m_assets.getListEntryAsset(sourceList, static_cast<int32_t>(row));
        // For example, 0x0000000500000123 becomes 0x123; the high half is lost.
        assets.push_back(static_cast<uint32_t>(asset & 0xffffffffu));
    }
    return assets;
}

void LibraryRequests::deletePlaylistAtRow(int32_t listId, int32_t row)
{
    m_assets.deletePlaylist(listId, row);
    // Posted whether or not the library found something to delete, as no result is checked.
    postPlaylistTreeChanged();
}

void LibraryRequests::insertAssetsIntoPlaylist(
    int32_t listId, int32_t row, const std::vector<uint32_t>& ids, int32_t sourceList)
{
    m_assets.addAssetsToPlaylist(listId, row, resolveListAssets(ids, sourceList));
}

void LibraryRequests::insertAssetIntoPlaylist(int32_t listId, int32_t row, uint32_t id)
{
    // The id is taken as an asset index, never as a row: there is no source list to resolve it
    // against.
    m_assets.addAssetsToPlaylist(listId, row, { id });
}

void LibraryRequests::queueForAutomaticMode(const std::vector<uint32_t>& ids, int32_t sourceList)
{
    // The queue is extended first, because the automatic player's refresh must find the new
    // entries in it. The screens are told last.
    m_assets.addToNowPlaying(resolveListAssets(ids, sourceList));
    m_link.refreshCruiseList();
    m_session.postUIMessageId(kUIMsgTrackListsChanged);
}

void LibraryRequests::movePlaylistEntries(
    int32_t listId, int32_t targetListId, int32_t targetRow, const std::vector<uint32_t>& rows)
{
    m_assets.movePlaylistNodes(listId, targetListId, targetRow, rows);
    UIMessage moved(kUIMsgShowList);
    // The asset id key carries a row here: the target row as requested, not one reported back by
    // the move.
    moved.set(UIKey::kAssetId, targetRow);
    m_session.postUIMessage(moved);
    m_session.postUIMessageId(kUIMsgTrackListsChanged);
}

void LibraryRequests::deletePlaylists(const std::vector<int32_t>& rows)
{
    // All rows go to the library in one call. Unlike deletePlaylistAtRow, this posts no messages
    // itself.
    m_assets.collectPlaylistNodes(rows);
}

void LibraryRequests::createPlaylistWithAssets(
    const String& name, const std::vector<uint32_t>& ids, int32_t sourceList, int32_t parentList, int32_t parentRow)
{
    // The parent is looked up by its row before anything is created, and passed on as the full
    // 64-bit id, not cut to its low half as the assets are.
    const uint64_t parent = m_assets.getListEntryID(parentList, parentRow);
    m_assets.createPlaylist(
        playlistNameOrDefault(name, kLibraryDefaultPlaylistName), resolveListAssets(ids, sourceList), parent);
    postPlaylistTreeChanged();
}

void LibraryRequests::createPlaylist(const String& name, uint32_t assetIndex, int32_t parentList, int32_t parentRow)
{
    // Source list 0 makes the index pass through unresolved. The new playlist is always requested
    // with this one entry, even for index 0.
    createPlaylistWithAssets(name, { assetIndex }, 0, parentList, parentRow);
}

void LibraryRequests::createPlaylistFolder(const String& name, int32_t parentList, int32_t parentRow)
{
    const uint64_t parent = m_assets.getListEntryID(parentList, parentRow);
    m_assets.createPlaylistFolder(playlistNameOrDefault(name, kLibraryDefaultFolderName), parent);
    postPlaylistTreeChanged();
}

void LibraryRequests::renamePlaylist(int32_t listId, const AssetResID& row, const String& name)
{
    // An empty name is handed on as it is; the default names apply only on creation.
    m_assets.renamePlaylist(listId, row, name);
}

bool LibraryRequests::getListAssetIds(int32_t listId, std::vector<int32_t>& ids)
{
    // The ids filled in are what getPlaylistAncestors returns for the list, not the assets it
    // contains.
    return m_assets.getPlaylistAncestors(listId, ids);
}

String LibraryRequests::getListEntryDetail(int32_t listId, int32_t row) const
{
    return m_assets.getListEntryDetail(listId, row);
}

String LibraryRequests::getAssetTitle(const AssetResID& asset)
{
    AssetProperties properties(false);
    // An unknown asset gives an empty string, which a caller can't tell from a track whose title
    // is empty.
    if (!m_assets.getAssetProperties(asset, properties))
        return String();
    return properties.m_title;
}

} // namespace zo::kesk
