/*
 * Passes the automatic player's library requests on to the asset manager and keeps no state of its
 * own beyond that reference. Lists are known by id: one made by createList or createSubList is
 * read by position or row and given back through releaseList.
 */
#include "core/session_manager/automatic/CruiseLibrary.h"

#include "core/library_manager/AssetMgr.h"

namespace zo::kesk {

int32_t AssetMgrCruiseLibrary::createList(uint32_t type)
{
    return m_assets.createList(type);
}

int32_t AssetMgrCruiseLibrary::createSubList(int32_t parentId, int32_t rowNumber)
{
    return m_assets.createSubList(parentId, rowNumber);
}

void AssetMgrCruiseLibrary::releaseList(int32_t listId)
{
    m_assets.releaseList(listId);
}

bool AssetMgrCruiseLibrary::getListEntry(
    int32_t listId, int position, int32_t& rowNumber, AssetResID& row, zo::vekit::String* name)
{
    // A playlist row's name is its detail text; its key is the id text.
    return m_assets.getListEntry(listId, position, rowNumber, row, nullptr, name);
}

bool AssetMgrCruiseLibrary::resolveTrack(int32_t listId, int32_t rowNumber, AssetResID& track)
{
    // Resolving into a local leaves the caller's track untouched when the row does not resolve or
    // stands for something other than a local track.
    AssetResID resolved;
    if (!m_assets.resolveListRow(listId, rowNumber, resolved) || resolved.restype != kResTypeLocal)
        return false;
    track = resolved;
    return true;
}

bool AssetMgrCruiseLibrary::getTrack(int32_t assetIndex, AssetProperties& out)
{
    return m_assets.getAssetProperties(AssetResID(assetIndex, kResTypeLocal), out);
}

void AssetMgrCruiseLibrary::removeFromNowPlaying(int32_t entryId)
{
    m_assets.removeFromNowPlaying(entryId);
}

} // namespace zo::kesk
