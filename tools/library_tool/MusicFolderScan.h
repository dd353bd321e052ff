#pragma once

#include <memory>
#include <string>

#include "core/library/AssetDatabaseLocal.h"
#include "vekit/base/DirectoryMap.h"

namespace library_tool {

// Scans a music folder into the library database as the application does:
// the scan thread reads the songs and playlists, new songs become tracks of
// the database, and with process set the background processing analyses
// every unanalysed track to the end (profile files in the profiles folder).
// Prints the tracks (persistent id, title, artist, duration, tempo, key,
// analysed or not) and the playlists. False when the folder was refused.
bool scanMusicFolder(const std::string& musicFolder, const std::shared_ptr<zo::kesk::DirectoryMap>& folders,
    const std::shared_ptr<zo::kesk::AssetDatabaseLocal>& database, bool process);

} // namespace library_tool
