#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "MusicFolderScan.h"

namespace zo::kesk {
class DirectoryMap;
} // namespace zo::kesk

namespace library_tool {

// What to print of the browser's lists as the asset manager builds them and
// the browser table's data source fills their rows.
struct BrowserRequest {
    int listType = -1; // --browse: a list type; -1: none
    std::string text; // --text: the list of that type by text (artist, album id, ...)
    int sortCode = -1; // -1: the list's own order
    bool reversed = false;
    std::string search; // --search: the search list of a text; empty: none
    int32_t recommendFor = 0; // --similar: a track index; 0: none
};

bool wantsBrowser(const BrowserRequest& request);

// Starts an asset manager on the home folder as the application does and
// prints the requested lists row by row (style, texts, tempo, key, duration,
// flags, header rows' heights, the alphabet index), and the recommendation
// list of a track with every candidate's score. The tracks and playlists of
// a music-folder scan of this run are merged first, as the application merges
// its scan, so the tags the catalog does not keep (genre, track number, album
// id) and the music folder's playlists are there. False when a list could not
// be made.
bool printBrowser(
    std::shared_ptr<zo::kesk::DirectoryMap> folders, const BrowserRequest& request, ScannedLibrary& scanned);

} // namespace library_tool
