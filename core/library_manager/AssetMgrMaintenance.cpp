// Library maintenance: the merge of the music library's scan, recordings,
// "Current session", the playlist tree queries and the cover-art resolution
// of album and playlist-entry rows.
#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "core/library/records/LibraryUuid.h"
#include "core/library_manager/AssetMgr.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

// A known track of the local database during a merge.
struct MergeNode {
    int32_t index = 0;
    bool seen = false;
};

// The first open list of either type with a row naming resID, and that row;
// null when there is none.
const AssetList* findOpenRow(const zo::vekit::SimplePtrArray<AssetList*>& lists, uint32_t type, uint32_t otherType,
    const AssetResID& resID, AssetListEntry*& row)
{
    for (const AssetList* list : lists) {
        if ((list->m_type == type || list->m_type == otherType) && list->findEntryByResID(resID, row)) {
            return list;
        }
    }
    return nullptr;
}

} // namespace

bool AssetMgr::mergeLibraryScan(const zo::vekit::SimplePtrArray<AssetProperties*>& scanned)
{
    AssetList known;
    m_database->buildList(14, known, 0, String(), false, nullptr);
    std::map<uint64_t, MergeNode> byPersistentID;
    for (int i = 0; i < static_cast<int>(known.count()); ++i) {
        AssetListEntry* entry = nullptr;
        known.getEntry(i, entry);
        byPersistentID[m_database->getPersistentID(entry->m_resID.resid)] = MergeNode { entry->m_resID.resid, false };
    }

    std::vector<const AssetProperties*> unknown;
    for (const AssetProperties* track : scanned) {
        const auto found = byPersistentID.find(track->m_persistentID);
        if (found != byPersistentID.end()) {
            forgetChangedContent(found->second.index, *track);
            m_database->copyMediaLibraryTags(found->second.index, *track);
            found->second.seen = true;
            continue;
        }
        AssetProperties match(false);
        if (m_database->findMatchingAsset(*track, match)) {
            // The music library gave the same song a new id: keep its index
            // and its decoded copy under the new id.
            const int32_t index = match.m_resID.resid;
            const uint64_t oldID = match.m_persistentID;
            m_database->copyMediaLibraryTags(index, *track);
            m_cache->rekeyCachedAsset(oldID, track->m_persistentID);
            byPersistentID.erase(oldID);
            byPersistentID[track->m_persistentID] = MergeNode { index, true };
            continue;
        }
        unknown.push_back(track);
    }
    const bool added = addScannedTracks(unknown);

    std::vector<int32_t> gone;
    for (const auto& [persistentID, node] : byPersistentID) {
        if (node.seen) {
            continue;
        }
        if (m_database->isRecording(node.index)) {
            AssetProperties recording(false);
            m_database->getAssetProperties(node.index, recording);
            if (!zo::vekit::fileExists(recording.getFilePath())) {
                m_database->removeAsset(node.index);
            }
        } else if (!m_database->isMissing(node.index)) {
            gone.push_back(node.index);
        }
    }
    removeUnseenTracks(gone);
    return added;
}

void AssetMgr::forgetChangedContent(int32_t index, const AssetProperties& scanned)
{
    AssetItem* item = m_database->assetAt(index);
    const FileContentKey before = item ? item->m_properties.getContentKey() : FileContentKey {};
    const FileContentKey now = scanned.getContentKey();
    // A key not known on either side (an older catalog, an unreadable file)
    // tells nothing: the track keeps what it has.
    if (!before.isKnown() || !now.isKnown() || before == now) {
        return;
    }
    // Another file at the same path (a new version saved over it, another
    // drive of the same layout): its decoded copy, tempo, grid, replay gain
    // and cues belong to the old audio. It is decoded and analysed again.
    zo::logger::Logger::instance().logf(
        "AssetMgr: %s changed; it is decoded and analysed again\n", scanned.getFilePath().c_str());
    item->m_properties.forgetAudioAnalysis();
    m_cache->discardCopyOf(item->m_properties.m_persistentID);
}

RemovedTracks* AssetMgr::removedTracks()
{
    if (!m_removedTracks && m_folders) {
        m_removedTracks = std::make_unique<RemovedTracks>(
            zo::vekit::joinPath(m_folders->getPrivatePath(), String(kRemovedTracksFolder)));
    }
    return m_removedTracks.get();
}

bool AssetMgr::addScannedTracks(const std::vector<const AssetProperties*>& tracks)
{
    // Tracks a scan had removed come back with what they held, under the
    // scan's tags: found at their path, or by their content where the file
    // moved or was renamed meanwhile.
    std::set<uint64_t> ids;
    std::set<FileContentKey> contents;
    for (const AssetProperties* track : tracks) {
        ids.insert(track->m_persistentID);
        if (track->getContentKey().isKnown()) {
            contents.insert(track->getContentKey());
        }
    }
    std::map<uint64_t, std::unique_ptr<AssetItem>> keptByID;
    std::map<FileContentKey, std::unique_ptr<AssetItem>> keptByContent;
    if (RemovedTracks* removed = removedTracks()) {
        for (std::unique_ptr<AssetItem>& item : removed->take(ids, contents)) {
            const uint64_t id = item->m_properties.m_persistentID;
            if (ids.count(id) != 0) {
                keptByID.emplace(id, std::move(item));
            } else {
                keptByContent.emplace(item->m_properties.getContentKey(), std::move(item));
            }
        }
    }
    bool added = false;
    for (const AssetProperties* track : tracks) {
        std::unique_ptr<AssetItem> kept;
        if (const auto byID = keptByID.find(track->m_persistentID); byID != keptByID.end()) {
            kept = std::move(byID->second);
            keptByID.erase(byID);
        } else if (const auto byContent = keptByContent.find(track->getContentKey());
                   track->getContentKey().isKnown() && byContent != keptByContent.end()) {
            kept = std::move(byContent->second);
            keptByContent.erase(byContent);
            zo::logger::Logger::instance().logf("AssetMgr: \"%s\" found moved to %s; its cues and analysis are back\n",
                kept->m_properties.m_title.c_str(), track->getFilePath().c_str());
        }
        AssetProperties record = kept ? kept->m_properties : *track;
        if (kept && record.getContentKey().isKnown() && track->getContentKey().isKnown()
            && record.getContentKey() != track->getContentKey()) {
            // Found at its path but with other content (another drive of
            // the same layout): nothing learnt from the old audio comes back.
            zo::logger::Logger::instance().logf(
                "AssetMgr: %s holds other audio than before; it is decoded and analysed again\n",
                track->getFilePath().c_str());
            record.forgetAudioAnalysis();
            m_cache->discardCopyOf(track->m_persistentID);
        }
        if (kept) {
            // The file as the scan sees it now: its id (its path) and tags.
            record.m_persistentID = track->m_persistentID;
            record.copyMediaLibraryTags(*track);
        }
        int32_t index = 0;
        if (m_cache->addCachedAsset(record, index)) {
            added = true;
        }
    }
    return added;
}

void AssetMgr::removeUnseenTracks(const std::vector<int32_t>& indices)
{
    std::vector<AssetItem*> tracks;
    for (const int32_t index : indices) {
        if (AssetItem* item = m_database->assetAt(index)) {
            tracks.push_back(item);
        }
    }
    RemovedTracks* removed = removedTracks();
    if (!tracks.empty() && removed != nullptr && !removed->keep(tracks)) {
        // Without their copy they would lose their cues for good: they stay
        // until a later scan can keep them.
        zo::logger::Logger::instance().logf(
            "AssetMgr: %zu tracks the scan no longer sees stay in the library: they could not be kept aside\n",
            tracks.size());
        return;
    }
    for (const int32_t index : indices) {
        m_database->removeAsset(index);
    }
}

void AssetMgr::mergePlaylists(std::vector<std::shared_ptr<PlaylistData>>& incoming, bool prune)
{
    m_database->mergePlaylists(incoming, prune);
}

void AssetMgr::loadPlaylistFiles()
{
    m_dirReader->loadPlaylistFiles();
}

void AssetMgr::refreshSongLibItems(zo::vekit::SimplePtrArray<SongProcessEntry*>& items)
{
    for (SongProcessEntry* item : items) {
        AssetProperties properties(false);
        if (!item->m_guid.isEmpty()) {
            if (m_soundCloudStore && m_soundCloudStore->findAssetByGuid(item->m_guid, properties)) {
                item->m_analysed = properties.getAnalysisInfo().isComplete();
            }
            continue;
        }
        int32_t index = 0;
        if (!m_database->getIndexByPersistentID(item->m_persistentID, index)
            || !m_database->getAssetProperties(index, properties)) {
            continue;
        }
        properties.setFilePath(item->m_filePath);
        item->m_analysed = properties.getAnalysisInfo().isComplete();
        m_database->updateAssetProperties(properties, false);
    }
}

void AssetMgr::removeMissingTracks()
{
    m_historyReloadPending = 1;
    m_database->removeMissingAssets();
}

bool AssetMgr::addRecording(
    const AssetProperties& record, const String& filePath, int32_t& index, const String& historyID)
{
    return m_dirReader->addRecording(record, filePath, index, historyID);
}

void AssetMgr::setRecordingInfo(const AssetResID& resID, const String& title, const String& filePath)
{
    if (resID.restype == kResTypeRecording) {
        m_database->setRecordingInfo(resID.resid, title, filePath, m_dirReader->getRelativePath(filePath));
    }
}

void AssetMgr::deleteRecording(const AssetResID& resID)
{
    if (resID.restype == kResTypeRecording && m_database->isRecording(resID.resid)) {
        m_database->removeAsset(resID.resid);
    }
}

bool AssetMgr::findRecordingBySessionUID(const zo::vekit::Guid& sessionUID, int32_t& index) const
{
    return m_database->findRecordingBySessionUID(sessionUID, index);
}

void AssetMgr::fillCurrentSessionPlaylist(const std::vector<AssetResID>& loaded)
{
    const auto session = m_database->getCurrentSession();
    if (!session) {
        return;
    }
    session->clearItems();
    for (const AssetResID& resID : loaded) {
        AssetProperties properties(false);
        if (resID.restype == kResTypeSoundCloudTrack) {
            if (m_soundCloudStore && m_soundCloudStore->getAssetPropertiesByIndex(resID.resid, properties)) {
                session->addTrackByPersistentID(idFromText(properties.m_guid.c_str()), false, kResTypeSoundCloudTrack);
            }
        } else if (resID.restype == kResTypeLocal) {
            if (m_database->getAssetProperties(resID.resid, properties)) {
                session->addTrackByPersistentID(properties.m_persistentID, false, kResTypeLocal);
            }
        }
    }
}

void AssetMgr::removeFromNowPlaying(int32_t entryID)
{
    m_database->removeFromNowPlaying(entryID);
}

void AssetMgr::addToNowPlaying(const std::vector<uint32_t>& assetIndices)
{
    // An index past INT32_MAX turns negative, which the database refuses.
    m_database->addToNowPlaying(std::vector<int32_t>(assetIndices.begin(), assetIndices.end()));
}

bool AssetMgr::hasPlaylists()
{
    AssetList rootPlaylists;
    m_database->buildList(8, rootPlaylists, 0, String(), false, nullptr);
    return rootPlaylists.count() > 0;
}

bool AssetMgr::hasHistory() const
{
    const auto& sessions = m_database->getHistoryPlaylists();
    const bool pastSession
        = std::any_of(sessions.begin(), sessions.end(), [](const auto& node) { return !node->isFolder(); });
    return pastSession || hasSessionPlaylistContent();
}

bool AssetMgr::hasGenres()
{
    AssetList genres;
    m_database->buildList(11, genres, 0, String(), false, nullptr);
    return genres.count() > 0;
}

bool AssetMgr::hasSessionPlaylistContent() const
{
    const auto session = m_database->getCurrentSession();
    return session && session->m_items.size() >= 2;
}

bool AssetMgr::getPlaylistAncestors(int32_t runningID, std::vector<int32_t>& ancestors) const
{
    return m_database->getPlaylistAncestors(runningID, ancestors);
}

bool AssetMgr::getPlaylistGlobalTime(int32_t runningID, int64_t& seconds) const
{
    return m_database->getPlaylistGlobalTime(runningID, seconds);
}

bool AssetMgr::getPlaylistGuid(int32_t runningID, zo::vekit::Guid& guid) const
{
    return m_database->getPlaylistGuid(runningID, guid);
}

bool AssetMgr::rootHasFolders() const
{
    const auto root = m_database->getRootFolder();
    if (!root) {
        return false;
    }
    return std::any_of(root->m_items.begin(), root->m_items.end(), [](const auto& entry) {
        const auto node = entry->getPlaylist();
        return node && node->isFolder();
    });
}

void AssetMgr::collectPlaylistNodes(const std::vector<int32_t>& runningIDs)
{
    m_collectedPlaylistIds.clear();
    if (runningIDs.empty()) {
        return;
    }
    if (const auto first = m_database->findPlaylistByRunningID(runningIDs.front())) {
        if (const auto parent = m_database->findPlaylistByID(first->m_parentID)) {
            m_collectedPlaylistIds.push_back(parent->m_runningID);
        }
    }
    std::vector<uint64_t> visited;
    for (const int32_t runningID : runningIDs) {
        const auto node = m_database->findPlaylistByRunningID(runningID);
        if (node && node->isFolder()) {
            collectFolderTree(*node, visited);
        }
    }
}

void AssetMgr::collectFolderTree(const PlaylistData& folder, std::vector<uint64_t>& visited)
{
    // A damaged tree may hold a folder inside itself: each folder once.
    if (std::find(visited.begin(), visited.end(), folder.m_id) != visited.end()) {
        return;
    }
    visited.push_back(folder.m_id);
    m_collectedPlaylistIds.push_back(folder.m_runningID);
    for (const auto& entry : folder.m_items) {
        const auto node = entry->getPlaylist();
        if (node && node->isFolder()) {
            collectFolderTree(*node, visited);
        }
    }
}

bool AssetMgr::isOutsideCollectedPlaylists(int32_t runningID) const
{
    return std::find(m_collectedPlaylistIds.begin(), m_collectedPlaylistIds.end(), runningID)
        == m_collectedPlaylistIds.end();
}

bool AssetMgr::resolvePlaylistEntryResID(const AssetResID& resID, AssetResID& out)
{
    if (resID.restype != kResTypePlaylistEntry) {
        return false;
    }
    AssetListEntry* row = nullptr;
    const AssetList* list = findOpenRow(m_lists, 9, 19, resID, row);
    AssetItem* asset = nullptr;
    if (list == nullptr || !m_database->resolveAsset(resID, list->m_ownerKey, asset) || asset == nullptr) {
        return false;
    }
    out = asset->m_properties.m_resID;
    return true;
}

bool AssetMgr::resolveAlbumResID(const AssetResID& resID, AssetResID& out)
{
    if (resID.restype != kResTypeAlbumRow) {
        return false;
    }
    AssetListEntry* row = nullptr;
    if (findOpenRow(m_lists, 4, 6, resID, row) == nullptr) {
        return false;
    }
    const int32_t index = m_database->findIndexByAlbumPersistentID(idFromText(row->m_key.c_str()));
    if (index <= 0) {
        return false;
    }
    out = AssetResID(index, kResTypeLocal);
    return true;
}

} // namespace zo::kesk
