#pragma once

#include <cstdint>

#include "core/library/records/AssetProperties.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class AssetMgr;

// What the automatic player asks of the music library: browser lists by id,
// the local tracks by database index and the "Now Playing" playlist. Main
// thread only.
class CruiseLibrary {
public:
    // List types the player opens.
    static constexpr uint32_t kRootPlaylists = 8;
    static constexpr uint32_t kNowPlaying = 20;

    virtual ~CruiseLibrary() = default;

    virtual int32_t createList(uint32_t type) = 0;
    virtual int32_t createSubList(int32_t parentId, int32_t rowNumber) = 0;
    virtual void releaseList(int32_t listId) = 0;
    // The row at that position: its row number, its own id (a playlist
    // entry's id in "Now Playing") and its text; false past the end.
    virtual bool getListEntry(
        int32_t listId, int position, int32_t& rowNumber, AssetResID& row, zo::vekit::String* name)
        = 0;
    // The local track a row stands for, as {database index, 1}.
    virtual bool resolveTrack(int32_t listId, int32_t rowNumber, AssetResID& track) = 0;
    // The local track at that database index (with its extended record).
    virtual bool getTrack(int32_t assetIndex, AssetProperties& out) = 0;
    virtual void removeFromNowPlaying(int32_t entryId) = 0;
};

// The music library's own lists and tracks.
class AssetMgrCruiseLibrary : public CruiseLibrary {
public:
    explicit AssetMgrCruiseLibrary(AssetMgr& assets)
        : m_assets(assets)
    {
    }

    int32_t createList(uint32_t type) override;
    int32_t createSubList(int32_t parentId, int32_t rowNumber) override;
    void releaseList(int32_t listId) override;
    bool getListEntry(
        int32_t listId, int position, int32_t& rowNumber, AssetResID& row, zo::vekit::String* name) override;
    bool resolveTrack(int32_t listId, int32_t rowNumber, AssetResID& track) override;
    bool getTrack(int32_t assetIndex, AssetProperties& out) override;
    void removeFromNowPlaying(int32_t entryId) override;

private:
    AssetMgr& m_assets;
};

} // namespace zo::kesk
