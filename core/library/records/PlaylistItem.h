#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <boost/uuid/uuid.hpp>

#include "vekit/base/String.h"

namespace zo::kesk {

class AssetItem;
class PlaylistData;

// The entry running-id counter; starts at 1, safe from several threads.
extern std::atomic<int32_t> g_nextPlaylistItemID;
// The counter's current value, then advances it.
int32_t nextPlaylistItemID();

// One entry of a playlist or folder: a child node (folder or playlist) or a
// track. Until it is attached it answers with the ids it carries itself.
class PlaylistItem {
public:
    PlaylistItem();
    PlaylistItem(std::shared_ptr<PlaylistData> node, int id);
    PlaylistItem(AssetItem* asset, int id);
    virtual ~PlaylistItem() = default;

    // Refers to the node (track cleared) or the track (node released) under
    // the running id; the entry's own ids are zeroed.
    void setNode(std::shared_ptr<PlaylistData> node, int id);
    void setAsset(AssetItem* asset, int id);
    // Replaces only the track pointer (null detaches a freed track).
    void setAssetPointer(AssetItem* asset) { m_asset = asset; }
    AssetItem* getAsset() const { return m_asset; }
    std::shared_ptr<PlaylistData> getPlaylist() const { return m_node; }
    int getID() const { return m_id; }
    void setID(int id) { m_id = id; }

    // The node's id, else the track's persistent id, else the entry's own.
    uint64_t getPersistentID() const;
    // The node's UUID, else the track's, else the entry's own.
    boost::uuids::uuid getUUID() const;
    // Into the node or the track (its state kept), and always the entry's own.
    void setUUID(const boost::uuids::uuid& uuid);
    // Has a node that is not a folder.
    bool isPlaylist() const;
    // With a node: its parent entry becomes parent and, when not null, its
    // parent id parent's persistent id.
    void setParent(PlaylistItem* parent);
    // A deep copy: a node is copied with its whole sub-tree.
    std::shared_ptr<PlaylistItem> clone(PlaylistItem* parent) const;

    int32_t m_id = 0;
    boost::uuids::uuid m_uuid;
    uint64_t m_persistentID = 0;
    std::shared_ptr<PlaylistData> m_node;
    AssetItem* m_asset = nullptr; // borrowed; the database owns it
    zo::vekit::String m_title;
    zo::vekit::String m_artist;
    int32_t m_resType = 0; // 1 local track, 11 streaming-service track
};

// An unattached track entry with the persistent id and running id 0.
std::shared_ptr<PlaylistItem> makeTrackItemByPersistentID(uint64_t persistentID);

} // namespace zo::kesk
