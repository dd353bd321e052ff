#pragma once

#include <cstdint>
#include <string>

namespace zo::kesk {
class AssetDatabaseLocal;
}

namespace library_tool {

// Which cover picture to write and where.
struct CoverArtRequest {
    int32_t trackIndex = 0; // a track of the library (its music-folder picture); 0: none
    std::string url; // or a picture to download as a streamed track's artwork
    std::string outPath; // the PNG to write
    float scale = 0.0f; // screen scale of the music-library picture; 0: the headless screen's
    std::string musicFolder; // where the track's song lives
};

// Loads the picture through the cover-art loader, as the browser would ask
// for it, and writes the loader's whole square buffer as a PNG (colour
// unpremultiplied), printing its side and buffer size. False, with a line
// on standard error, when there is no picture or the file cannot be written.
bool writeCoverArt(const zo::kesk::AssetDatabaseLocal& db, const CoverArtRequest& request);

} // namespace library_tool
