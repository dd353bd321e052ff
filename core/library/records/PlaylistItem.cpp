/*
 * Implements a list entry that stands for a nested node or a track and finds its ids through
 * whichever it holds. The getters ask the node first, then the track, and fall back on the entry's
 * own fields when neither is attached. setNode and setAsset each drop the other kind. The node is
 * held by shared pointer, the track by a plain borrowed one.
 */
#include "core/library/records/PlaylistItem.h"

#include <boost/uuid/nil_generator.hpp>

#include "core/library/records/AssetItem.h"
#include "core/library/records/PlaylistData.h"

namespace zo::kesk {

std::atomic<int32_t> g_nextPlaylistItemID { 1 };

// fetch_add returns the value before the addition, so the first caller gets 1 and the next 2, even
// from different threads.
int32_t nextPlaylistItemID()
{
    return g_nextPlaylistItemID.fetch_add(1);
}

PlaylistItem::PlaylistItem()
    : m_uuid(boost::uuids::nil_uuid())
{
}

PlaylistItem::PlaylistItem(std::shared_ptr<PlaylistData> node, int id)
    : m_id(id)
    , m_uuid(boost::uuids::nil_uuid())
    , m_node(std::move(node))
{
}

PlaylistItem::PlaylistItem(AssetItem* asset, int id)
    : m_id(id)
    , m_uuid(boost::uuids::nil_uuid())
    , m_asset(asset)
{
}

void PlaylistItem::setNode(std::shared_ptr<PlaylistData> node, int id)
{
    m_node = std::move(node);
    m_asset = nullptr;
    m_id = id;
    // Cleared so that ids from before this call cannot show up again once the entry has neither
    // node nor track.
    m_persistentID = 0;
    m_uuid = boost::uuids::nil_uuid();
}

void PlaylistItem::setAsset(AssetItem* asset, int id)
{
    m_node.reset();
    m_asset = asset;
    m_id = id;
    m_persistentID = 0;
    m_uuid = boost::uuids::nil_uuid();
}

uint64_t PlaylistItem::getPersistentID() const
{
    if (m_node) {
        return m_node->m_id;
    }
    if (m_asset != nullptr) {
        return m_asset->m_properties.m_persistentID;
    }
    return m_persistentID;
}

boost::uuids::uuid PlaylistItem::getUUID() const
{
    if (m_node) {
        return m_node->m_uuid;
    }
    if (m_asset != nullptr) {
        return m_asset->m_properties.m_zoUID;
    }
    return m_uuid;
}

void PlaylistItem::setUUID(const boost::uuids::uuid& uuid)
{
    if (m_node) {
        m_node->m_uuid = uuid;
    } else if (m_asset != nullptr) {
        m_asset->m_properties.setZoUIDBytes(uuid);
    }
    // Kept here as well, so getUUID still gives this value after setAssetPointer(nullptr) has
    // detached the track.
    m_uuid = uuid;
}

bool PlaylistItem::isPlaylist() const
{
    return m_node && !m_node->isFolder();
}

void PlaylistItem::setParent(PlaylistItem* parent)
{
    if (!m_node) {
        return;
    }
    m_node->m_parentItem = parent;
    if (parent != nullptr) {
        m_node->m_parentID = parent->getPersistentID();
    }
}

std::shared_ptr<PlaylistItem> PlaylistItem::clone(PlaylistItem* parent) const
{
    auto copy = std::make_shared<PlaylistItem>();
    copy->m_id = m_id;
    copy->m_uuid = m_uuid;
    copy->m_persistentID = m_persistentID;
    // The track is not duplicated: both entries point to the same AssetItem.
    copy->m_asset = m_asset;
    copy->m_title = m_title;
    copy->m_artist = m_artist;
    copy->m_resType = m_resType;
    if (m_node) {
        // The new entry has to exist by now, because makeCopy is given its address.
        copy->m_node = PlaylistData::makeCopy(*m_node, copy.get());
        if (copy->m_asset == nullptr) {
            copy->setParent(parent);
        }
    }
    return copy;
}

std::shared_ptr<PlaylistItem> makeTrackItemByPersistentID(uint64_t persistentID)
{
    auto item = std::make_shared<PlaylistItem>();
    item->m_persistentID = persistentID;
    return item;
}

} // namespace zo::kesk
