// The playlist side of AssetDatabaseLocal: the tree under the root folder,
// "Current session", "Now Playing", the history and the playlist files.
#include <algorithm>
#include <cstdlib>

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/files/PlaylistFile.h"
#include "core/library/records/LibraryUuid.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

// The root folder's parent id and UUID.
constexpr uint64_t kRootParentID = 0xFFFFFFFFu;
constexpr const char* kRootPlaylistUUIDText = "11111111-1111-1111-1111-111111111111";
// Deeper parent chains than this are treated as broken.
constexpr int kMaxPlaylistDepth = 40;

// The first node of the list with the running id, or null.
std::shared_ptr<PlaylistData> findByRunningID(
    const std::vector<std::shared_ptr<PlaylistData>>& nodes, int32_t runningID)
{
    for (const auto& node : nodes) {
        if (node->m_runningID == runningID) {
            return node;
        }
    }
    return nullptr;
}

} // namespace

// The root is kept twice: as a node in m_playlists, so lookups by id find it like any folder, and
// as m_rootItem, because no other folder lists it and findItemByID needs an item to return.
void AssetDatabaseLocal::createRootFolder()
{
    auto root = std::make_shared<PlaylistData>();
    root->setName(String("Playlists"), false);
    root->setSortedIndexEnabled(true);
    // Kind 0 keeps the root out of isPlaylistEditable, which wants kind 1, the value makeNode
    // gives to new nodes.
    root->m_kind = 0;
    root->m_id = kRootPlaylistID;
    root->m_parentID = kRootParentID;
    root->m_uuid = uuidFromString(kRootPlaylistUUIDText);
    m_rootItem = std::make_shared<PlaylistItem>(root, nextPlaylistItemID());
    // A raw pointer back to the item, while the item shares ownership of the node. It stays good
    // only as long as m_rootItem holds this same item.
    root->m_ownerItem = m_rootItem.get();
    m_playlists.push_back(root);
}

bool AssetDatabaseLocal::isRootFolder(const PlaylistData& node) const
{
    return node.isFolder() && node.m_id == kRootPlaylistID;
}

// The file is named after the id, not the name, so a rename keeps writing to the same file.
// Without a directory map the path is empty.
String AssetDatabaseLocal::playlistFilePath(const PlaylistData& node) const
{
    if (!m_directoryMap) {
        return String();
    }
    return zo::vekit::joinPath(m_directoryMap->getPlaylistsPath(), String(idToText(node.m_id) + ".xml"));
}

// True means there was nothing to write, the file was saved, or the write was queued; a queued
// write can still fail later, which takePlaylistWriteOutcomes finds out. The root never gets a
// file: nodes directly below it are hung up again from their own m_parentID in mergePlaylists.
bool AssetDatabaseLocal::writePlaylistFile(const std::shared_ptr<PlaylistData>& node)
{
    if (!node || isRootFolder(*node) || !m_directoryMap) {
        return true;
    }
    const bool saved = savePlaylistFile(playlistFilePath(*node), node, m_fileWriter);
    if (saved && m_fileWriter != nullptr) {
        // Queued: its outcome, taken at the next periodic save, tells whether
        // it is still unsaved.
        if (std::find(m_queuedPlaylists.begin(), m_queuedPlaylists.end(), node) == m_queuedPlaylists.end()) {
            m_queuedPlaylists.push_back(node);
        }
        return true;
    }
    // Erasing before adding keeps a node in the unsaved list at most once, however often its write
    // fails, and drops it once a direct save succeeds.
    std::erase(m_unsavedPlaylists, node);
    if (!saved) {
        m_unsavedPlaylists.push_back(node);
    }
    return saved;
}

// Returns the first nonzero error among the outcomes taken, or 0, also when there is no background
// writer and saves are made directly.
int AssetDatabaseLocal::takePlaylistWriteOutcomes()
{
    if (m_fileWriter == nullptr) {
        return 0;
    }
    int firstError = 0;
    // The return value of the lambda decides whether the node leaves the queue. With no outcome
    // and nothing pending it leaves; with an outcome it leaves unless another write is pending; in
    // both cases a pending write keeps it for the next call.
    std::erase_if(m_queuedPlaylists, [this, &firstError](const std::shared_ptr<PlaylistData>& node) {
        const zo::vekit::String path = playlistFilePath(*node);
        // Asked first: a write not pending has left its outcome already.
        const bool pending = m_fileWriter->isPending(path);
        const auto outcome = m_fileWriter->takeOutcome(path);
        if (!outcome) {
            return !pending; // removed with its playlist
        }
        // The newest outcome replaces the earlier verdict: a successful write clears an old
        // failure, and a repeated failure does not list the node twice.
        std::erase(m_unsavedPlaylists, node);
        if (!outcome->written) {
            m_unsavedPlaylists.push_back(node);
            firstError = firstError != 0 ? firstError : outcome->error;
        }
        // A later write of it may still be queued: its outcome is taken next time.
        return !pending;
    });
    return firstError;
}

void AssetDatabaseLocal::deletePlaylistFile(const std::shared_ptr<PlaylistData>& node)
{
    if (!node || !m_directoryMap) {
        return;
    }
    if (m_fileWriter != nullptr) {
        // After its queued writes, which would otherwise bring it back.
        m_fileWriter->submitRemoval(playlistFilePath(*node));
    } else {
        zo::vekit::removeFile(playlistFilePath(*node));
    }
}

// Searches the own playlists first, then the history, then the current session, so an own playlist
// wins if an id occurs in more than one. "Now Playing" is not searched.
std::shared_ptr<PlaylistData> AssetDatabaseLocal::findPlaylistByID(uint64_t id) const
{
    for (const auto& list : { &m_playlists, &m_historyPlaylists }) {
        for (const auto& node : *list) {
            if (node->m_id == id) {
                return node;
            }
        }
    }
    if (m_currentSession && m_currentSession->m_id == id) {
        return m_currentSession;
    }
    return nullptr;
}

// Unlike the search by id, this one leaves out the history; callers that want history nodes look
// in m_historyPlaylists themselves.
std::shared_ptr<PlaylistData> AssetDatabaseLocal::findPlaylistByRunningID(int32_t runningID) const
{
    if (auto node = findByRunningID(m_playlists, runningID)) {
        return node;
    }
    if (m_currentSession && m_currentSession->m_runningID == runningID) {
        return m_currentSession;
    }
    return nullptr;
}

// Returns the entry that lists the playlist, not the playlist's node. A node that no playlist in
// m_playlists has as an entry is therefore not found, even if the node itself is in m_playlists.
std::shared_ptr<PlaylistItem> AssetDatabaseLocal::findItemByID(uint64_t id) const
{
    if (id == kRootPlaylistID) {
        return m_rootItem;
    }
    for (const auto& node : m_playlists) {
        if (auto item = node->findItemByPersistentID(id)) {
            return item;
        }
    }
    return nullptr;
}

// The lookup behind the editing methods that take an id text. It sees m_playlists only, root
// included, so history playlists, the current session and "Now Playing" give null here and cannot
// be changed by that route.
std::shared_ptr<PlaylistData> AssetDatabaseLocal::findOwnPlaylist(const String& idText) const
{
    const uint64_t id = idFromText(idText.c_str());
    for (const auto& node : m_playlists) {
        if (node->m_id == id) {
            return node;
        }
    }
    return nullptr;
}

bool AssetDatabaseLocal::isPlaylistNameTaken(const String& name, uint64_t parentID, bool folder) const
{
    const auto parent = findItemByID(parentID);
    // An unknown parent, or one that is a playlist instead of a folder, has no names to clash
    // with, so the name counts as free.
    if (!parent || !parent->m_node || parent->isPlaylist()) {
        return false;
    }
    for (const auto& entry : parent->m_node->m_items) {
        // Folders and playlists have separate names: a folder "Mix" does not stop a playlist from
        // being called "Mix" beside it.
        if (!entry->m_node || entry->m_node->isFolder() != folder) {
            continue;
        }
        if (entry->m_node->m_name == name) {
            return true;
        }
    }
    return false;
}

String AssetDatabaseLocal::makeUniquePlaylistName(const String& name, uint64_t parentID, bool folder) const
{
    String candidate = name;
    // The number is added to the original name each time, not to the last candidate. With "Mix"
    // and "Mix 1" taken, n = 1 gives "Mix 1", which is taken, and n = 2 gives "Mix 2", which is
    // returned.
    for (int n = 1; isPlaylistNameTaken(candidate, parentID, folder); ++n) {
        candidate = name + String(" ") + String(n);
    }
    return candidate;
}

// Prepares a node but does not put it into the tree or the list; enterNewNode does that. The gap
// lets createPlaylist fill in the tracks before the first file is written.
std::shared_ptr<PlaylistData> AssetDatabaseLocal::makeNode(const String& name, uint64_t parentID, bool folder)
{
    // Parent id 0 stands for "no folder given" and puts the node under the root.
    if (parentID == 0) {
        parentID = kRootPlaylistID;
    }
    const auto parent = findPlaylistByID(parentID);
    if (!parent || !parent->isFolder()) {
        zo::logger::Logger::instance().logf(
            "AssetDatabaseLocal: no folder %s for a new playlist\n", idToText(parentID).c_str());
        return nullptr;
    }
    auto node = std::make_shared<PlaylistData>();
    node->setName(makeUniquePlaylistName(name, parentID, folder), false);
    // The first 8 hexadecimal digits of a new id text: strtoull stops at "-".
    node->m_id = idFromText(zo::vekit::Guid::create().toString().c_str());
    node->m_kind = 1;
    node->m_parentID = parentID;
    node->touchModificationTime();
    if (folder) {
        node->setSortedIndexEnabled(true);
    }
    return node;
}

// Expects a node from makeNode, which has already checked that the parent exists and is a folder;
// the parent is not checked again here.
void AssetDatabaseLocal::enterNewNode(const std::shared_ptr<PlaylistData>& node)
{
    const auto parent = findPlaylistByID(node->m_parentID);
    parent->addNode(node, true);
    // addNode must come first: the new entry is taken from the end of the parent's list, and the
    // node keeps a raw pointer to it as its owner.
    node->m_ownerItem = parent->m_items.back().get();
    node->m_parentID = parent->m_id;
    m_playlists.push_back(node);
    writePlaylistFile(node);
    // The parent's file lists its entries, so it changes too. When the parent is the root this
    // call does nothing.
    writePlaylistFile(parent);
}

std::shared_ptr<PlaylistData> AssetDatabaseLocal::createPlaylist(
    const String& name, const std::vector<int32_t>& assetIndices, uint64_t parentID)
{
    auto node = makeNode(name, parentID, false);
    if (!node) {
        return nullptr;
    }
    // Indices that are not valid are skipped without an error, so the playlist may end up shorter
    // than the request, or empty.
    for (const int32_t index : assetIndices) {
        if (isValidIndex(index)) {
            node->addTrack(m_assetsByIndex[index], false);
        }
    }
    enterNewNode(node);
    return node;
}

std::shared_ptr<PlaylistData> AssetDatabaseLocal::createPlaylistFolder(const String& name, uint64_t parentID)
{
    auto node = makeNode(name, parentID, true);
    if (!node) {
        return nullptr;
    }
    enterNewNode(node);
    return node;
}

bool AssetDatabaseLocal::renamePlaylist(const String& idText, const String& name)
{
    const auto node = findOwnPlaylist(idText);
    // An unchanged name has to stop here. The node would otherwise clash with its own entry in
    // makeUniquePlaylistName, and renaming "Mix" to "Mix" would turn it into "Mix 1".
    if (!node || node->m_name == name) {
        return false;
    }
    node->setName(makeUniquePlaylistName(name, node->m_parentID, node->isFolder()), true);
    writePlaylistFile(node);
    return true;
}

bool AssetDatabaseLocal::addAssetsToPlaylist(const String& idText, const std::vector<int32_t>& assetIndices, bool stamp)
{
    const auto node = findOwnPlaylist(idText);
    if (!node) {
        return false;
    }
    for (const int32_t index : assetIndices) {
        if (isValidIndex(index)) {
            node->addTrack(m_assetsByIndex[index], stamp);
        }
    }
    // Written once after all tracks are in, not per track. The result is true even if every index
    // was skipped.
    writePlaylistFile(node);
    return true;
}

bool AssetDatabaseLocal::movePlaylistEntry(const String& idText, uint32_t to, uint32_t from)
{
    const auto node = findOwnPlaylist(idText);
    if (!node) {
        return false;
    }
    node->moveItem(to, from, true);
    writePlaylistFile(node);
    return true;
}

void AssetDatabaseLocal::removePlaylistEntry(const String& idText, int32_t entryID)
{
    // Own playlists are saved after the removal. "Now Playing" is not among them, so it is matched
    // by its id text instead and changed in memory only.
    if (const auto node = findOwnPlaylist(idText)) {
        node->removeItemByID(entryID, true);
        writePlaylistFile(node);
    } else if (m_nowPlaying && idText == String(idToText(m_nowPlaying->m_id))) {
        m_nowPlaying->removeItemByID(entryID, false);
    }
}

void AssetDatabaseLocal::removeFromNowPlaying(int32_t entryID)
{
    if (m_nowPlaying) {
        m_nowPlaying->removeItemByID(entryID, false);
    }
}

bool AssetDatabaseLocal::moveNowPlayingEntry(uint32_t to, uint32_t from)
{
    // Both positions must lie inside the list: with 3 entries, 0 to 2 are accepted and 3 is
    // refused. An empty list refuses every move.
    if (!m_nowPlaying || to >= m_nowPlaying->m_items.size() || from >= m_nowPlaying->m_items.size()) {
        return false;
    }
    m_nowPlaying->moveItem(to, from, false);
    return true;
}

void AssetDatabaseLocal::addToNowPlaying(const std::vector<int32_t>& assetIndices)
{
    if (!m_nowPlaying) {
        return;
    }
    for (const int32_t index : assetIndices) {
        if (isValidIndex(index)) {
            m_nowPlaying->addTrack(m_assetsByIndex[index], false);
        }
    }
}

void AssetDatabaseLocal::clearNowPlaying()
{
    if (m_nowPlaying) {
        m_nowPlaying->clear();
    }
}

// Works depth first: the contents of a folder are handled before the folder itself. It records
// each deletion, removes the file and takes the entry out of the parent, but only collects the
// position in m_playlists. Erasing during the recursion would shift the positions already
// collected.
void AssetDatabaseLocal::collectDeletions(uint64_t id, std::vector<std::size_t>& positions, std::set<uint64_t>& visited,
    std::shared_ptr<PlaylistData>& outerParent)
{
    if (!visited.insert(id).second) {
        return; // reached twice (a damaged tree): deleted once
    }
    const auto found = std::find_if(m_playlists.begin(), m_playlists.end(),
        [id](const std::shared_ptr<PlaylistData>& node) { return node->m_id == id; });
    if (found == m_playlists.end() || isRootFolder(**found)) {
        return;
    }
    const std::size_t position = static_cast<std::size_t>(found - m_playlists.begin());
    const std::shared_ptr<PlaylistData> node = *found;
    if (node->isFolder()) {
        // A copy, because each nested call removes its own entry from this folder's m_items while
        // the loop is running.
        const auto entries = node->m_items;
        for (const auto& entry : entries) {
            // Only the parent of the outermost node matters to deletePlaylist. The parent of a
            // nested node is this folder, which is being deleted and must not be written again.
            std::shared_ptr<PlaylistData> ignored;
            collectDeletions(entry->getPersistentID(), positions, visited, ignored);
        }
    }
    // The deletion is recorded, and the record handed over for writing, before the playlist file
    // is removed.
    m_deletionTracker.recordDeletion(node);
    m_deletionTracker.write(m_deletedPlaylistsPath.c_str(), m_fileWriter);
    deletePlaylistFile(node);
    if (const auto parent = findPlaylistByID(node->m_parentID)) {
        // The ids are gathered first because removing an entry changes the list being walked. All
        // entries for this node go, not just the first.
        std::vector<int32_t> entryIDs;
        for (const auto& entry : parent->m_items) {
            if (entry->m_node && entry->m_node->m_runningID == node->m_runningID) {
                entryIDs.push_back(entry->getID());
            }
        }
        for (const int32_t entryID : entryIDs) {
            parent->removeItemByID(entryID, true);
        }
        outerParent = parent;
    }
    positions.push_back(position);
}

void AssetDatabaseLocal::deletePlaylist(uint64_t id)
{
    if (id == kRootPlaylistID) {
        zo::logger::Logger::instance().logf("AssetDatabaseLocal: the root folder cannot be deleted\n");
        return;
    }
    std::vector<std::size_t> positions;
    std::set<uint64_t> visited;
    std::shared_ptr<PlaylistData> parent;
    collectDeletions(id, positions, visited, parent);
    // Nested nodes come before their folder, so the positions are in no useful order. A folder at
    // 2 with contents at 5 and 3 yields 5, 3, 2 and is sorted to 2, 3, 5. The loop below then
    // erases from the back, 5, 3, 2, so that no erase moves a position still to come.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (std::size_t i = positions.size(); i-- > 0;) {
        m_playlists.erase(m_playlists.begin() + static_cast<std::ptrdiff_t>(positions[i]));
    }
    // The surviving parent is saved once, after the whole branch is gone. It stays null when the
    // id was not found.
    if (parent) {
        writePlaylistFile(parent);
    }
}

// Walks up from the node through the parent ids. Asked whether A is above B, with B inside A, it
// compares B, steps to A and answers true. A parent that cannot be found ends the walk with false.
bool AssetDatabaseLocal::isSelfOrAncestor(uint64_t ancestorID, const PlaylistData& node) const
{
    const PlaylistData* current = &node;
    for (int depth = 0; current != nullptr && depth < kMaxPlaylistDepth; ++depth) {
        // Compared before the root test, so that the root counts as its own ancestor and as that
        // of each node whose chain reaches it.
        if (current->m_id == ancestorID) {
            return true;
        }
        if (isRootFolder(*current)) {
            return false;
        }
        const auto parent = findPlaylistByID(current->m_parentID);
        // Only a raw pointer is kept when the shared one goes out of scope; the node stays alive
        // because the database's own lists hold it.
        current = parent.get();
    }
    return current != nullptr; // a chain this deep is broken: refuse
}

bool AssetDatabaseLocal::movePlaylistNode(uint64_t newParentID, uint64_t id)
{
    const auto node = findPlaylistByID(id);
    const auto oldParent = node ? findPlaylistByID(node->m_parentID) : nullptr;
    const auto target = findItemByID(newParentID);
    if (!node || !oldParent || isRootFolder(*node)) {
        return false;
    }
    if (!target || !target->m_node || !target->m_node->isFolder()) {
        zo::logger::Logger::instance().logf(
            "AssetDatabaseLocal: no folder %s to move into\n", idToText(newParentID).c_str());
        return false;
    }
    // Moving a folder into itself or its own contents would cut the branch off from the root and
    // leave a cycle.
    if (isSelfOrAncestor(node->m_id, *target->m_node)) {
        zo::logger::Logger::instance().logf("AssetDatabaseLocal: a folder cannot move into itself\n");
        return false;
    }
    std::vector<int32_t> entryIDs;
    for (const auto& entry : oldParent->m_items) {
        if (entry->m_node && entry->m_node->m_id == node->m_id) {
            entryIDs.push_back(entry->getID());
        }
    }
    // The old entries must go before the new one is added. When the target is the current parent,
    // removing afterwards would take out the new entry as well; in this order the playlist ends up
    // listed once.
    for (const int32_t entryID : entryIDs) {
        oldParent->removeItemByID(entryID, true);
    }
    node->setParentItem(target.get());
    const auto newParent = target->m_node;
    newParent->addNode(node, true);
    // The entry that owned the node has just been removed, so the raw pointer has to be moved to
    // the new entry.
    node->m_ownerItem = newParent->m_items.back().get();
    // The new parent is written before the old one. With direct writes, a stop in between leaves
    // the playlist listed in both folders on disk, not in neither.
    writePlaylistFile(newParent);
    writePlaylistFile(node);
    writePlaylistFile(oldParent);
    return true;
}

bool AssetDatabaseLocal::isPlaylistEditable(const String& idText) const
{
    const auto node = findOwnPlaylist(idText);
    return node && node->m_kind == 1 && !isRootFolder(*node);
}

bool AssetDatabaseLocal::isPlaylistFolder(int32_t runningID) const
{
    const auto node = findByRunningID(m_playlists, runningID);
    return node && node->isFolder();
}

bool AssetDatabaseLocal::isHistoryFolder(int32_t runningID) const
{
    const auto node = findByRunningID(m_historyPlaylists, runningID);
    return node && node->isFolder();
}

int32_t AssetDatabaseLocal::getPlaylistSortMode(const String& idText) const
{
    // An unknown id gives 0, which a caller cannot tell from a playlist whose mode is 0.
    const auto node = findOwnPlaylist(idText);
    return node ? static_cast<int32_t>(node->m_sortMode) : 0;
}

void AssetDatabaseLocal::setPlaylistSortMode(const String& idText, int32_t mode)
{
    if (const auto node = findOwnPlaylist(idText)) {
        // Changes the node in memory only; no file is written here.
        node->m_sortMode = static_cast<uint32_t>(mode);
    }
}

// Counts the levels below the root: 0 for the root itself, 1 for a node directly under it and also
// for an unknown running id. For C in B in A under the root, it starts at 1 for C, reaches 2 at B
// and 3 at A, whose parent is the root, and returns 3. The limit keeps a cycle of parents from
// looping forever.
int32_t AssetDatabaseLocal::getPlaylistDepth(int32_t runningID) const
{
    std::shared_ptr<PlaylistData> current = findByRunningID(m_playlists, runningID);
    if (!current) {
        return 1;
    }
    if (isRootFolder(*current)) {
        return 0;
    }
    int32_t depth = 1;
    while (depth < kMaxPlaylistDepth && current->m_parentID != kRootPlaylistID) {
        std::shared_ptr<PlaylistData> parent;
        for (const auto& node : m_playlists) {
            if (node->m_id == current->m_parentID) {
                parent = node; // the last one when several match
            }
        }
        // A missing parent ends the count, and the levels found so far are the answer.
        if (!parent) {
            break;
        }
        ++depth;
        current = parent;
    }
    return depth;
}

bool AssetDatabaseLocal::getPlaylistAncestors(int32_t runningID, std::vector<int32_t>& ancestors) const
{
    std::shared_ptr<PlaylistData> current = findByRunningID(m_playlists, runningID);
    if (!current) {
        return false;
    }
    std::vector<int32_t> collected;
    // The node itself is collected first and the root is left out, so asking for the root succeeds
    // and adds nothing. The size test ends the walk if the parents form a cycle.
    while (current && !isRootFolder(*current) && collected.size() < static_cast<std::size_t>(kMaxPlaylistDepth)) {
        collected.push_back(current->m_runningID);
        current = findPlaylistByID(current->m_parentID);
    }
    // Collected from the inside out, so it is added in reverse: for B in A the walk gives B, A and
    // the caller gets A, B. The ids go after whatever the vector already holds.
    ancestors.insert(ancestors.end(), collected.rbegin(), collected.rend());
    return true;
}

// Answers for the current session and history nodes only. For other running ids it returns false
// and leaves seconds as it was.
bool AssetDatabaseLocal::getPlaylistGlobalTime(int32_t runningID, int64_t& seconds) const
{
    if (m_currentSession && m_currentSession->m_runningID == runningID) {
        seconds = m_currentSession->m_globalTimeSecs;
        return true;
    }
    const auto node = findByRunningID(m_historyPlaylists, runningID);
    if (node) {
        seconds = node->m_globalTimeSecs;
    }
    return node != nullptr;
}

bool AssetDatabaseLocal::getPlaylistGuid(int32_t runningID, zo::vekit::Guid& guid) const
{
    if (m_currentSession && m_currentSession->m_runningID == runningID) {
        guid = zo::vekit::Guid(String(m_currentSession->getUUIDString()));
        return true;
    }
    const auto node = findByRunningID(m_historyPlaylists, runningID);
    if (node) {
        guid = zo::vekit::Guid(String(node->getUUIDString()));
    }
    return node != nullptr;
}

// Takes incoming nodes into m_playlists, matched by id. The m_seen marks, reset here first, tell
// the pruning at the end which nodes this merge did not bring.
void AssetDatabaseLocal::mergePlaylists(std::vector<std::shared_ptr<PlaylistData>>& incoming, bool prune)
{
    for (const auto& node : m_playlists) {
        node->m_seen = 0;
    }
    for (const auto& node : incoming) {
        node->m_seen = 1;
        node->touchModificationTime();
        const auto known = std::find_if(m_playlists.begin(), m_playlists.end(),
            [&node](const std::shared_ptr<PlaylistData>& existing) { return existing->m_id == node->m_id; });
        if (known != m_playlists.end()) {
            // The existing object is kept and filled from the incoming one, so pointers held
            // elsewhere stay valid. A second incoming node with the same id also lands here,
            // because the first is already in the list. An object merged with itself needs no
            // copying.
            if (known->get() != node.get()) {
                (*known)->assign(*node);
            }
            continue;
        }
        m_playlists.push_back(node);
        // Done before the next test, so that a node carrying the root's own parent id is hung
        // under the root as well. Nodes in deeper folders get no entry here;
        // resolveAllPlaylistItems attaches them to the entries their folders already have.
        if (node->m_parentID == kRootParentID) {
            node->m_parentID = kRootPlaylistID;
        }
        if (node->m_parentID == kRootPlaylistID) {
            getRootFolder()->addNode(node, false);
        }
    }
    if (prune) {
        std::erase_if(m_playlists, [](const std::shared_ptr<PlaylistData>& node) {
            // Only unseen playlists of kind 0 are dropped. Folders, the root among them, and the
            // kind 1 playlists made by makeNode survive a merge that does not mention them.
            return node->m_seen == 0 && node->m_kind == 0 && !node->isFolder();
        });
    }
}

// Connects an entry that so far has only ids to its asset or, in a folder, to its playlist node.
// Entries already connected are left alone, so it can be called again after more assets or
// playlists have arrived.
void AssetDatabaseLocal::resolvePlaylistItem(const std::shared_ptr<PlaylistItem>& item, bool inFolder)
{
    if (!item || item->m_node || item->m_asset != nullptr) {
        return;
    }
    if (!inFolder) {
        AssetItem* asset = nullptr;
        if (!item->m_uuid.is_nil()) {
            for (AssetItem* candidate : m_assets) {
                // Nil UUIDs are left out on both sides; otherwise an entry without a UUID would
                // match the first asset without one.
                if (!candidate->m_properties.m_zoUID.is_nil() && candidate->m_properties.m_zoUID == item->m_uuid) {
                    asset = candidate;
                    break;
                }
            }
        }
        int32_t index = 0;
        // The persistent id is the fallback for when the UUID is nil or no asset has it.
        if (asset == nullptr && getIndexByPersistentID(item->m_persistentID, index)) {
            asset = m_assetsByIndex[index];
        }
        if (asset != nullptr) {
            item->setAsset(asset, nextPlaylistItemID());
        } else {
            zo::logger::Logger::instance().logf(
                "Can't find asset with ZoUuid %s\n", uuidToString(item->m_uuid).c_str());
        }
        return;
    }
    if (const auto node = findPlaylistByID(item->getPersistentID())) {
        // The entry keeps its item id here, whereas a track gets a new one above. The node is also
        // pointed back at the entry that now lists it.
        item->setNode(node, item->getID());
        node->m_ownerItem = item.get();
    }
}

void AssetDatabaseLocal::resolveAllPlaylistItems()
{
    // A copy of the list, not of the nodes: the loop runs over a fixed set, while the changes
    // reach the shared nodes.
    const auto playlists = m_playlists;
    for (const auto& node : playlists) {
        for (const auto& item : node->m_items) {
            // A folder listing itself or one of its ancestors would make a
            // cycle (a damaged file): such an entry stays unattached.
            if (node->isFolder() && !item->m_node && item->m_asset == nullptr
                && isSelfOrAncestor(item->getPersistentID(), *node)) {
                continue;
            }
            resolvePlaylistItem(item, node->isFolder());
        }
    }
}

// currentID maps an old persistent id to the present one and returns its argument for a track that
// has not moved. Only entries without an asset are asked about, and folders are passed over since
// their entries are playlists.
void AssetDatabaseLocal::followMovedTracks(const std::function<uint64_t(uint64_t)>& currentID)
{
    const auto playlists = m_playlists;
    for (const auto& node : playlists) {
        if (node->isFolder()) {
            continue;
        }
        bool changed = false;
        for (const auto& item : node->m_items) {
            if (item->m_node || item->m_asset != nullptr) {
                continue;
            }
            const uint64_t now = currentID(item->m_persistentID);
            if (now == item->m_persistentID) {
                continue;
            }
            // Set before resolving, because the fallback lookup uses this id. The change counts,
            // and the file is written, even if no asset is found yet.
            item->m_persistentID = now;
            resolvePlaylistItem(item, false);
            changed = true;
        }
        if (changed) {
            writePlaylistFile(node);
        }
    }
}

void AssetDatabaseLocal::replacePlaylistEntryUUID(const boost::uuids::uuid& oldUUID, const boost::uuids::uuid& newUUID)
{
    for (const auto& node : m_playlists) {
        const auto item = node->findItemByUUID(oldUUID);
        // An entry that is not connected to an asset keeps its old UUID.
        if (item && item->getAsset() != nullptr) {
            item->setUUID(newUUID);
        }
    }
}

void AssetDatabaseLocal::indexPlaylistsByUUID()
{
    for (const auto& node : m_playlists) {
        // emplace keeps the first running id if two nodes share a UUID.
        m_savedRunningIDs.emplace(node->m_uuid, node->m_runningID);
    }
}

// The second half of indexPlaylistsByUUID, which must run first. Nodes are matched by UUID, so a
// running id carries over even to a different object; nodes without a saved one keep theirs.
// Passing false just discards the table.
void AssetDatabaseLocal::restorePlaylistRunningIDs(bool restore)
{
    if (restore) {
        for (const auto& node : m_playlists) {
            const auto saved = m_savedRunningIDs.find(node->m_uuid);
            if (saved != m_savedRunningIDs.end()) {
                node->m_runningID = saved->second;
            }
        }
    }
    // Cleared in both cases: emplace does not overwrite, so leftover entries would win over the
    // running ids of the next indexing.
    m_savedRunningIDs.clear();
}

} // namespace zo::kesk
