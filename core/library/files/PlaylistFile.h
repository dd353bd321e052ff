#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vekit/base/DateTime.h"
#include "vekit/base/Guid.h"
#include "vekit/base/String.h"

namespace zo::vekit {
class BackgroundFileWriter;
}

namespace zo::kesk {

class PlaylistData;

// One played track of a history playlist file.
struct HistoryPlaylistEntry {
    zo::vekit::String title;
    zo::vekit::String artist;
    uint64_t id = 0;
    int32_t startSeconds = 0; // whole seconds from the start of the period
    int32_t resType = 0; // 1 local, 11 streaming service
};

// Playlist files: root "document" (vendor "Corvane", type "playlist") with
// one "playlist" element and one "asset" element per entry. Writers replace
// the file at once and leave it as it was when they fail (one log line);
// they answer whether the file was written. Given a writer, they queue the
// file on it instead (saveDocument) and answer true.

bool savePlaylistFile(const zo::vekit::String& path, const std::shared_ptr<PlaylistData>& node,
    zo::vekit::BackgroundFileWriter* writer = nullptr);
bool saveHistoryPlaylistFile(const zo::vekit::String& path, const zo::vekit::Guid& historyID, const DateTime& start,
    const std::vector<HistoryPlaylistEntry>& entries, zo::vekit::BackgroundFileWriter* writer = nullptr);

// Appends one new node (kind 1, entries unattached) per "playlist" element.
// Refuses (false) only a file of this vendor with another type; a file that
// cannot be read (empty, cut short, not XML, rooted elsewhere, a folder)
// gives no nodes and true, and says why in problem when one is given.
bool loadPlaylistFile(
    const zo::vekit::String& path, std::vector<std::shared_ptr<PlaylistData>>& out, std::string* problem = nullptr);

} // namespace zo::kesk
