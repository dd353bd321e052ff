/*
 * Turns list and row numbers into list entries and passes the edits on to the local database. The
 * database is held weakly, so a method that needs it locks it first and keeps that pointer until
 * it returns. Most edits then find their row with findRow and hand over the entry's key, or the
 * number read from that key. Edits of the collection set m_changed once the database call is made,
 * whatever it returned; queue edits, node moves and sort modes leave it alone.
 */
#include "core/library_manager/PlaylistEditor.h"

#include <utility>

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/database/AssetList.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library/records/TrackKeyText.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

std::vector<int32_t> toAssetIndices(const std::vector<uint32_t>& indices)
{
    // An index past INT32_MAX turns negative, which the database refuses.
    return std::vector<int32_t>(indices.begin(), indices.end());
}

uint64_t rowNodeID(const AssetListEntry& row)
{
    return idFromText(row.m_key.c_str());
}

} // namespace

PlaylistEditor::PlaylistEditor(ListLookup findList, std::weak_ptr<AssetDatabaseLocal> database)
    : m_findList(std::move(findList))
    , m_database(std::move(database))
{
}

// The entry is handed out only after the list reports success, so callers need test for nothing
// but null.
AssetListEntry* PlaylistEditor::findRow(int32_t listId, int32_t row) const
{
    const AssetList* list = m_findList(listId);
    AssetListEntry* entry = nullptr;
    if (list == nullptr || !list->findEntryByRowIndex(row, entry)) {
        return nullptr;
    }
    return entry;
}

bool PlaylistEditor::movePlaylistEntry(int32_t listId, int32_t row, int32_t newPosition, int32_t oldPosition)
{
    const auto database = m_database.lock();
    // Negative positions must stop here, before the casts below: -1 would become 4294967295.
    if (!database || newPosition < 0 || oldPosition < 0) {
        return false;
    }
    // Comes before findRow because a queue list's row may name nothing, and the move must still go
    // ahead.
    if (isNowPlayingList(listId)) {
        return database->moveNowPlayingEntry(static_cast<uint32_t>(newPosition), static_cast<uint32_t>(oldPosition));
    }
    if (const AssetListEntry* entry = findRow(listId, row)) {
        const bool moved = database->movePlaylistEntry(
            entry->m_key, static_cast<uint32_t>(newPosition), static_cast<uint32_t>(oldPosition));
        // Set whatever moved says, so a move the database turned down also counts as a change.
        m_changed = 1;
        return moved;
    }
    return false;
}

bool PlaylistEditor::isNowPlayingList(int32_t listId) const
{
    // Id 0 answers false without a lookup, so movePlaylistEntry treats it as an ordinary list.
    const AssetList* list = listId != 0 ? m_findList(listId) : nullptr;
    return list != nullptr && list->m_type == kNowPlayingListType;
}

void PlaylistEditor::addAssetsToPlaylist(int32_t listId, int32_t row, const std::vector<uint32_t>& assetIndices)
{
    const auto database = m_database.lock();
    if (!database) {
        return;
    }
    if (const AssetListEntry* entry = findRow(listId, row)) {
        database->addAssetsToPlaylist(entry->m_key, toAssetIndices(assetIndices), true);
        m_changed = 1;
    }
}

void PlaylistEditor::movePlaylistNodes(
    int32_t sourceListId, int32_t targetListId, int32_t targetRow, const std::vector<uint32_t>& sourceRows)
{
    const auto database = m_database.lock();
    if (!database) {
        return;
    }
    // All ids are gathered before the first move, so a move that alters the lists cannot shift
    // rows still to be read. Rows without an entry are skipped and the others still move.
    std::vector<uint64_t> nodeIDs;
    for (const uint32_t row : sourceRows) {
        if (const AssetListEntry* entry = findRow(sourceListId, static_cast<int32_t>(row))) {
            nodeIDs.push_back(rowNodeID(*entry));
        }
    }
    const AssetListEntry* target = findRow(targetListId, targetRow);
    const uint64_t folderID = target != nullptr ? rowNodeID(*target) : 0;
    // An unknown target row and a key that reads as 0 end alike: nothing moves. Id 0 means the
    // root folder when creating, but it is not accepted as a target here.
    if (folderID == 0) {
        return;
    }
    for (const uint64_t id : nodeIDs) {
        database->movePlaylistNode(folderID, id);
    }
}

void PlaylistEditor::createPlaylist(const String& name, const std::vector<uint32_t>& assetIndices, uint64_t parentID)
{
    if (const auto database = m_database.lock()) {
        database->createPlaylist(name, toAssetIndices(assetIndices), parentID);
        m_changed = 1;
    }
}

void PlaylistEditor::createPlaylistFolder(const String& name, uint64_t parentID)
{
    if (const auto database = m_database.lock()) {
        database->createPlaylistFolder(name, parentID);
        m_changed = 1;
    }
}

void PlaylistEditor::renamePlaylist(int32_t listId, const AssetResID& row, const String& name)
{
    const auto database = m_database.lock();
    if (!database) {
        return;
    }
    const AssetList* list = m_findList(listId);
    AssetListEntry* entry = nullptr;
    if (list != nullptr && list->findEntryByResID(row, entry)) {
        database->renamePlaylist(entry->m_key, name);
        m_changed = 1;
    }
}

void PlaylistEditor::removePlaylistEntry(int32_t listId, int32_t row)
{
    const auto database = m_database.lock();
    if (!database) {
        return;
    }
    const AssetList* list = m_findList(listId);
    if (list != nullptr) {
        AssetListEntry* entry = nullptr;
        if (list->m_type == kNowPlayingListType) {
            // The queue's list has no title: its entries name the queue.
            if (list->findEntryByRowIndex(row, entry)) {
                database->removeFromNowPlaying(entry->m_resID.resid);
            }
            // Returns even when the row was not found, so a queue list never reaches the playlist
            // removal below or sets m_changed.
            return;
        }
        if (list->findEntryByRowIndex(row, entry)) {
            database->removePlaylistEntry(list->m_title, entry->m_resID.resid);
            m_changed = 1;
        }
        return;
    }
    // Reached only when the lookup found no list. With no entry to take a resid from, row itself
    // goes to the queue.
    if (listId == 0 && database->getNowPlayingPlaylistID() == 0) {
        database->removeFromNowPlaying(row);
    }
}

void PlaylistEditor::deletePlaylist(int32_t listId, int32_t row, const std::shared_ptr<DirectoryMap>& folders)
{
    const auto database = m_database.lock();
    if (!database) {
        return;
    }
    const AssetListEntry* entry = findRow(listId, row);
    if (entry == nullptr) {
        return;
    }
    const int32_t type = entry->m_resID.restype;
    // Both tests come before the database and file deletions, so a refused row leaves both
    // untouched.
    if ((type != kResTypePlaylistRow && type != kResTypeFolderRow) || !isTrackKeyText(entry->m_key)) {
        zo::logger::Logger::instance().logf(
            "PlaylistEditor: row %d of type %d is no playlist, nothing deleted\n", row, static_cast<int>(type));
        return;
    }
    database->deletePlaylist(rowNodeID(*entry));
    // Without folders the file step is skipped, yet the deletion still counts as a change.
    if (folders) {
        zo::vekit::removeFile(zo::vekit::joinPath(
            folders->getPlaylistsPath(), zo::vekit::replaceFileExtension(entry->m_key, String("xml"))));
    }
    m_changed = 1;
}

bool PlaylistEditor::isPlaylistEditable(int32_t listId, int32_t row) const
{
    const auto database = m_database.lock();
    if (!database) {
        return false;
    }
    const AssetListEntry* entry = findRow(listId, row);
    // The database is asked only about a row that exists. Once it is gone the answer is false,
    // even for an unknown row.
    return entry == nullptr || database->isPlaylistEditable(entry->m_key);
}

int32_t PlaylistEditor::getSortMode(int32_t listId) const
{
    const auto database = m_database.lock();
    // The lookup runs only with a live database, so a non-null list also proves that database may
    // be used below.
    const AssetList* list = database ? m_findList(listId) : nullptr;
    return list != nullptr ? database->getPlaylistSortMode(persistentIdText(list->m_ownerKey)) : 0;
}

void PlaylistEditor::setSortMode(int32_t listId, int32_t mode)
{
    const auto database = m_database.lock();
    const AssetList* list = database ? m_findList(listId) : nullptr;
    if (list != nullptr) {
        // Stored under the list's owner key, not a row's key. As m_changed stays as it is, a new
        // sort mode alone does not call for an export.
        database->setPlaylistSortMode(persistentIdText(list->m_ownerKey), mode);
    }
}

} // namespace zo::kesk
