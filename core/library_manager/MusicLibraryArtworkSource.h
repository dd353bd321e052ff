#pragma once

#include <cstdint>
#include <vector>

namespace zo::kesk {

// The device music library's pictures, by a song's persistent id. Called on
// the cover-art worker thread.
class MusicLibraryArtworkSource {
public:
    virtual ~MusicLibraryArtworkSource() = default;

    // The song's picture as stored (JPEG or PNG bytes); false when the song
    // is unknown or has none.
    virtual bool artwork(uint64_t persistentID, std::vector<uint8_t>& encodedImage) const = 0;
};

} // namespace zo::kesk
