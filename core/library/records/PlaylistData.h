#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/uuid/uuid.hpp>

#include "core/library/records/PlaylistItem.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class AssetItem;

// The id of the root folder "Playlists", and the default parent id.
constexpr uint64_t kRootPlaylistID = 1111111111;

// The node running-id counter; starts at 1, safe from several threads.
extern std::atomic<int32_t> g_nextPlaylistDataID;

// A playlist or folder of the playlist tree. Its entries refer to child
// nodes (folders) or tracks (playlists); a folder also keeps its entries
// ordered by UUID bytes in m_sortedItems. Operations with a stamp flag set
// the modification time to the current UTC time only when it is true.
class PlaylistData {
public:
    PlaylistData();
    virtual ~PlaylistData() = default;

    PlaylistData(const PlaylistData&) = delete;
    PlaylistData& operator=(const PlaylistData&) = delete;

    // A deep copy (same running id), owned by owner, entries cloned.
    static std::shared_ptr<PlaylistData> makeCopy(const PlaylistData& source, PlaylistItem* owner);
    // Takes over the source's fields and shares its entries (not cloned);
    // keeps its own global time and owner and parent entries.
    void assign(const PlaylistData& source);
    // Running id, id and parent id 0, a new UUID, everything else default.
    void clear();

    void setSortedIndexEnabled(bool enabled);
    void setName(const zo::vekit::String& name, bool stamp);
    void setModificationTime(const boost::posix_time::ptime& time);
    boost::posix_time::ptime getModificationTime() const { return m_modificationTime; }
    void touchModificationTime();
    std::string getUUIDString() const;
    // A bad text gives the nil UUID.
    void setUUIDString(const zo::vekit::String& text);
    void setParentItem(PlaylistItem* parent);

    void addNode(std::shared_ptr<PlaylistData> node, bool stamp);
    void addTrack(AssetItem* asset, bool stamp);
    void addTrackByPersistentID(uint64_t persistentID, bool stamp, int resType);
    void addTrackByPersistentIDWithTexts(uint64_t persistentID, const zo::vekit::String& title,
        const zo::vekit::String& artist, bool stamp, int resType);
    void addTrackByUUID(const boost::uuids::uuid& uuid, bool stamp);

    std::shared_ptr<PlaylistItem> findItemByUUID(const boost::uuids::uuid& uuid) const;
    std::shared_ptr<PlaylistItem> findItemByPersistentID(uint64_t persistentID) const;
    std::shared_ptr<PlaylistItem> findItemByID(int id) const;
    void collectPersistentIDs(std::vector<uint64_t>& ids) const;

    // Moves the entry at from to to; nothing unless both are below the count.
    void moveItem(uint32_t to, uint32_t from, bool stamp);
    void removeItemByID(int id, bool stamp);
    void removeItemsOfAsset(const AssetItem* asset);
    void clearItems();

    // 0 without a node, 1 for a playlist, 1 + the sum over a folder's entries.
    static int countNodes(const PlaylistItem& item);

    bool isFolder() const { return m_isFolder != 0; }

    int32_t m_runningID;
    uint64_t m_id = 0;
    uint64_t m_parentID = kRootPlaylistID;
    boost::uuids::uuid m_uuid;
    uint8_t m_isFolder = 0;
    zo::vekit::String m_name;
    uint32_t m_kind = 0; // 1: the application's own, editable and saved
    uint8_t m_seen = 0; // mark of the database's playlist merge
    uint32_t m_sortMode = 0;
    boost::posix_time::ptime m_modificationTime;
    int64_t m_globalTimeSecs = 0; // seconds since 1970; history playlists
    std::vector<std::shared_ptr<PlaylistItem>> m_items;
    std::vector<std::shared_ptr<PlaylistItem>> m_sortedItems;
    PlaylistItem* m_ownerItem = nullptr; // borrowed
    PlaylistItem* m_parentItem = nullptr; // borrowed

private:
    void appendItem(const std::shared_ptr<PlaylistItem>& item, bool stamp);
    void sortByUUID();
};

} // namespace zo::kesk
