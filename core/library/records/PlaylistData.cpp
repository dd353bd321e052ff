/*
 * Keeps the entries of a playlist or folder in display order in m_items and, for a folder, the
 * same entry objects a second time in m_sortedItems. Additions pass through appendItem, which
 * fills both lists and re-sorts the second, and removal by id or asset takes an entry out of both.
 * Nothing here locks except the id and UUID sources, so callers must not change one node from
 * several threads at once.
 */
#include "core/library/records/PlaylistData.h"

#include <algorithm>
#include <cstring>

#include <boost/uuid/nil_generator.hpp>

#include "core/library/records/LibraryTime.h"
#include "core/library/records/LibraryUuid.h"

namespace zo::kesk {

using zo::vekit::String;

std::atomic<int32_t> g_nextPlaylistDataID { 1 };

PlaylistData::PlaylistData()
    : m_runningID(g_nextPlaylistDataID.fetch_add(1))
    , m_uuid(playlistUUIDGenerator())
    , m_modificationTime(minDateTime())
{
}

// The constructor has already drawn a running id and a UUID for the new node; both are overwritten
// here so that the copy keeps the source's identity. The copy starts without a parent entry.
std::shared_ptr<PlaylistData> PlaylistData::makeCopy(const PlaylistData& source, PlaylistItem* owner)
{
    auto copy = std::make_shared<PlaylistData>();
    copy->m_runningID = source.m_runningID;
    copy->m_id = source.m_id;
    copy->m_parentID = source.m_parentID;
    copy->m_uuid = source.m_uuid;
    copy->m_isFolder = source.m_isFolder;
    copy->m_name = source.m_name;
    copy->m_kind = source.m_kind;
    copy->m_seen = source.m_seen;
    copy->m_sortMode = source.m_sortMode;
    copy->m_modificationTime = source.m_modificationTime;
    copy->m_globalTimeSecs = source.m_globalTimeSecs;
    copy->m_ownerItem = owner;
    copy->m_parentItem = nullptr;
    for (const auto& item : source.m_items) {
        // One clone goes into both lists, so a later change to an entry shows in either of them.
        auto cloned = item->clone(owner);
        copy->m_items.push_back(cloned);
        if (copy->isFolder()) {
            copy->m_sortedItems.push_back(cloned);
        }
    }
    if (copy->isFolder()) {
        copy->sortByUUID();
    }
    return copy;
}

// Both lists are taken along with the folder flag, so they still agree afterwards. The entries are
// shared pointers to the source's own objects: editing an entry through one node changes it for
// the other.
void PlaylistData::assign(const PlaylistData& source)
{
    m_isFolder = source.m_isFolder;
    m_name = source.m_name;
    m_runningID = source.m_runningID;
    m_id = source.m_id;
    m_uuid = source.m_uuid;
    m_parentID = source.m_parentID;
    m_kind = source.m_kind;
    m_seen = source.m_seen;
    m_modificationTime = source.m_modificationTime;
    m_sortMode = source.m_sortMode;
    m_items = source.m_items;
    m_sortedItems = source.m_sortedItems;
}

// The running id becomes 0 and isn't drawn from the counter, so cleared nodes share that value
// until it is set again.
void PlaylistData::clear()
{
    m_isFolder = 0;
    m_kind = 0;
    m_modificationTime = minDateTime();
    m_runningID = 0;
    m_uuid = playlistUUIDGenerator();
    m_sortMode = 0;
    m_name.clear();
    m_id = 0;
    m_parentID = 0;
    m_items.clear();
    m_sortedItems.clear();
}

void PlaylistData::setSortedIndexEnabled(bool enabled)
{
    m_isFolder = enabled ? 1 : 0;
    if (enabled) {
        // Replacing the list instead of adding to it lets this be called twice without duplicating
        // entries.
        m_sortedItems = m_items;
        sortByUUID();
    } else {
        m_sortedItems.clear();
    }
}

void PlaylistData::setName(const String& name, bool stamp)
{
    // The comparison has to come before the assignment, since setting the same name again must not
    // change the time.
    if (stamp && name != m_name) {
        m_modificationTime = utcNow();
    }
    m_name = name;
}

void PlaylistData::setModificationTime(const boost::posix_time::ptime& time)
{
    m_modificationTime = storableTime(time);
}

void PlaylistData::touchModificationTime()
{
    m_modificationTime = utcNow();
}

std::string PlaylistData::getUUIDString() const
{
    return uuidToString(m_uuid);
}

void PlaylistData::setUUIDString(const String& text)
{
    m_uuid = uuidFromString(text.toStdString());
}

void PlaylistData::setParentItem(PlaylistItem* parent)
{
    m_parentItem = parent;
    // Detaching with null clears only the pointer; m_parentID keeps the id of the last parent.
    if (parent != nullptr) {
        m_parentID = parent->getPersistentID();
    }
}

void PlaylistData::appendItem(const std::shared_ptr<PlaylistItem>& item, bool stamp)
{
    m_items.push_back(item);
    if (isFolder()) {
        m_sortedItems.push_back(item);
        sortByUUID();
    }
    if (stamp) {
        m_modificationTime = utcNow();
    }
}

// Orders by the 16 raw bytes, compared as unsigned values. The sort is stable, so entries with
// equal UUIDs stay in the order they had. It must run again whenever an entry's UUID changes,
// because the list doesn't notice that by itself.
void PlaylistData::sortByUUID()
{
    std::stable_sort(m_sortedItems.begin(), m_sortedItems.end(),
        [](const std::shared_ptr<PlaylistItem>& a, const std::shared_ptr<PlaylistItem>& b) {
            const boost::uuids::uuid x = a->getUUID();
            const boost::uuids::uuid y = b->getUUID();
            return std::memcmp(x.data, y.data, 16) < 0;
        });
}

void PlaylistData::addNode(std::shared_ptr<PlaylistData> node, bool stamp)
{
    appendItem(std::make_shared<PlaylistItem>(std::move(node), nextPlaylistItemID()), stamp);
}

void PlaylistData::addTrack(AssetItem* asset, bool stamp)
{
    appendItem(std::make_shared<PlaylistItem>(asset, nextPlaylistItemID()), stamp);
}

void PlaylistData::addTrackByPersistentID(uint64_t persistentID, bool stamp, int resType)
{
    auto item = makeTrackItemByPersistentID(persistentID);
    item->m_resType = resType;
    appendItem(item, stamp);
}

void PlaylistData::addTrackByPersistentIDWithTexts(
    uint64_t persistentID, const String& title, const String& artist, bool stamp, int resType)
{
    auto item = makeTrackItemByPersistentID(persistentID);
    item->m_resType = resType;
    item->m_title = title;
    item->m_artist = artist;
    appendItem(item, stamp);
}

void PlaylistData::addTrackByUUID(const boost::uuids::uuid& uuid, bool stamp)
{
    // The entry is added under persistent id 0 and gets its UUID afterwards. appendItem has just
    // put it last in m_items, which is why back() finds it.
    addTrackByPersistentID(0, stamp, 1);
    m_items.back()->setUUID(uuid);
    // The sort inside appendItem still saw the entry's earlier UUID, so a folder has to be sorted
    // once more.
    if (isFolder()) {
        sortByUUID();
    }
}

std::shared_ptr<PlaylistItem> PlaylistData::findItemByUUID(const boost::uuids::uuid& uuid) const
{
    // Searches in display order, so the first of several entries with the same UUID wins. m_items
    // is used because it is filled for playlists too, not just for folders.
    for (const auto& item : m_items) {
        if (item->getUUID() == uuid) {
            return item;
        }
    }
    return nullptr;
}

std::shared_ptr<PlaylistItem> PlaylistData::findItemByPersistentID(uint64_t persistentID) const
{
    for (const auto& item : m_items) {
        if (item->getPersistentID() == persistentID) {
            return item;
        }
    }
    return nullptr;
}

std::shared_ptr<PlaylistItem> PlaylistData::findItemByID(int id) const
{
    for (const auto& item : m_items) {
        if (item->getID() == id) {
            return item;
        }
    }
    return nullptr;
}

void PlaylistData::collectPersistentIDs(std::vector<uint64_t>& ids) const
{
    for (const auto& item : m_items) {
        ids.push_back(item->getPersistentID());
    }
}

void PlaylistData::moveItem(uint32_t to, uint32_t from, bool stamp)
{
    if (from >= m_items.size() || to >= m_items.size()) {
        return;
    }
    auto item = m_items[from];
    // The target index counts in the list after the removal, so the entry ends up exactly at to.
    // With A B C D, from 0 and to 2, erasing leaves B C D and inserting gives B C A D.
    // m_sortedItems needs no change, as its order doesn't depend on position.
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, item);
    if (stamp) {
        m_modificationTime = utcNow();
    }
}

// Removes the first match from each list. An unknown id leaves m_items and the modification time
// as they were, even when stamp is true.
void PlaylistData::removeItemByID(int id, bool stamp)
{
    auto byID = [id](const std::shared_ptr<PlaylistItem>& item) { return item->getID() == id; };
    auto sorted = std::find_if(m_sortedItems.begin(), m_sortedItems.end(), byID);
    if (sorted != m_sortedItems.end()) {
        m_sortedItems.erase(sorted);
    }
    auto entry = std::find_if(m_items.begin(), m_items.end(), byID);
    if (entry == m_items.end()) {
        return;
    }
    m_items.erase(entry);
    if (stamp) {
        m_modificationTime = utcNow();
    }
}

// Takes out each entry that refers to the asset, including repeated ones, by comparing pointers.
// The modification time stays as it is.
void PlaylistData::removeItemsOfAsset(const AssetItem* asset)
{
    if (asset == nullptr) {
        return; // node entries and unattached entries have no asset either
    }
    auto ofAsset = [asset](const std::shared_ptr<PlaylistItem>& item) { return item->getAsset() == asset; };
    std::erase_if(m_sortedItems, ofAsset);
    std::erase_if(m_items, ofAsset);
}

void PlaylistData::clearItems()
{
    m_items.clear();
}

// Counts the node itself and everything below it, so a folder with two playlists and one empty
// folder gives 1 + 1 + 1 + 1 = 4. Entries without a node add 0. The recursion ends only if no
// folder contains itself, directly or further down.
int PlaylistData::countNodes(const PlaylistItem& item)
{
    if (!item.m_node) {
        return 0;
    }
    if (!item.m_node->isFolder()) {
        return 1;
    }
    int count = 1;
    for (const auto& child : item.m_node->m_items) {
        count += countNodes(*child);
    }
    return count;
}

} // namespace zo::kesk
