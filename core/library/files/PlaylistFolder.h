#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "vekit/base/String.h"

namespace zo::kesk {

class PlaylistData;

// Reads the playlist files of a folder (the playlists, the history): every
// regular file whatever its extension, in the folder's order, but the
// copies kept aside ("<name>.unreadable-<time>"). Each file's playlists go
// to readFile. A file that cannot be read (empty, cut short, not XML,
// rooted elsewhere), or a folder where a file should be, is kept aside
// (keepUnreadableFile: one log line naming owner, one notice), so the user
// learns of it and no save takes its place.
void readPlaylistFolder(const zo::vekit::String& folder, const char* owner,
    const std::function<void(std::vector<std::shared_ptr<PlaylistData>>&)>& readFile);

} // namespace zo::kesk
