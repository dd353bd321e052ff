#pragma once

#include <cstdint>
#include <string>

namespace zo::kesk {
class AssetDatabaseLocal;
class DirectoryMap;
} // namespace zo::kesk

namespace library_tool {

// What to print of the library's browser views.
struct ViewRequest {
    int listType = -1; // -1: no list
    int32_t key = 0; // running id for playlist contents
    std::string text; // artist, album id text, genre
    int sortCode = -1; // -1: the list's own order
    bool reversed = false;
    int32_t recommendFor = 0; // track index; 0: none
};

// Prints the rows of a list type as the database builds it: position, row
// id, resource id, key, detail and, for track rows, the track's texts.
void printList(zo::kesk::AssetDatabaseLocal& db, const ViewRequest& request);

// Prints the recommendations for a track with every candidate's score, in
// ranked order, using the profiles folder's play history and timbre archives.
void printRecommendations(
    zo::kesk::AssetDatabaseLocal& db, const zo::kesk::DirectoryMap& folders, const ViewRequest& request);

} // namespace library_tool
