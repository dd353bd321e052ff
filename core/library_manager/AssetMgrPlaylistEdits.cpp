// The browser's playlist edits, handed to the playlist editor.
#include "core/library_manager/AssetMgr.h"

namespace zo::kesk {

using zo::vekit::String;

// The new position comes before the old one, and all four arguments are int32_t, so swapped values
// still compile. The returned bool is the editor's own answer, passed on unchanged.
bool AssetMgr::movePlaylistEntry(int32_t listID, int32_t rowNumber, int32_t newPosition, int32_t oldPosition)
{
    return m_editor.movePlaylistEntry(listID, rowNumber, newPosition, oldPosition);
}

void AssetMgr::addAssetsToPlaylist(int32_t listID, int32_t rowNumber, const std::vector<uint32_t>& assetIndices)
{
    m_editor.addAssetsToPlaylist(listID, rowNumber, assetIndices);
}

// Source comes before target, for the lists as for the rows. The source rows arrive as a whole
// vector, so one call moves several nodes, while targetRow is a single signed number.
void AssetMgr::movePlaylistNodes(
    int32_t sourceListID, int32_t targetListID, int32_t targetRow, const std::vector<uint32_t>& sourceRows)
{
    m_editor.movePlaylistNodes(sourceListID, targetListID, targetRow, sourceRows);
}

void AssetMgr::createPlaylist(const String& name, const std::vector<uint32_t>& assetIndices, uint64_t parentID)
{
    m_editor.createPlaylist(name, assetIndices, parentID);
}

void AssetMgr::createPlaylistFolder(const String& name, uint64_t parentID)
{
    m_editor.createPlaylistFolder(name, parentID);
}

void AssetMgr::renamePlaylist(int32_t listID, const AssetResID& row, const String& name)
{
    m_editor.renamePlaylist(listID, row, name);
}

void AssetMgr::removePlaylistEntry(int32_t listID, int32_t rowNumber)
{
    m_editor.removePlaylistEntry(listID, rowNumber);
}

bool AssetMgr::isNowPlayingList(int32_t listID) const
{
    return m_editor.isNowPlayingList(listID);
}

void AssetMgr::deletePlaylist(int32_t listID, int32_t rowNumber)
{
    // Unlike the other edits, this one hands over a member besides its arguments.
    // createSimilarList tests m_folders before using it, so it can be unset, and it is passed on
    // here without such a test.
    m_editor.deletePlaylist(listID, rowNumber, m_folders);
}

bool AssetMgr::isPlaylistEditable(int32_t listID, int32_t rowNumber) const
{
    return m_editor.isPlaylistEditable(listID, rowNumber);
}

} // namespace zo::kesk
