#pragma once

#include <memory>
#include <string>

namespace zo::kesk {
class AssetDatabaseLocal;
class DirectoryMap;
} // namespace zo::kesk

namespace library_tool {

// Prints the SoundCloud tracks of "catalogSC.xml" as the store numbers them
// at start-up, and the index the next new track would get.
void printSoundCloudTracks(const std::shared_ptr<zo::kesk::DirectoryMap>& folders);

// Deletes a playlist or folder through the playlist editor, as the browser
// would from a row of the given resource type (4 playlist, 6 folder) whose
// key is the given text. Rows of other types, or keys that are no id text,
// are refused with one log line. True when the editor acted.
bool deletePlaylistRow(const std::shared_ptr<zo::kesk::AssetDatabaseLocal>& database,
    const std::shared_ptr<zo::kesk::DirectoryMap>& folders, const std::string& key, int rowType);

} // namespace library_tool
