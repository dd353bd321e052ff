#pragma once

#include <string>

#include "core/library_manager/MusicLibraryArtworkSource.h"
#include "core/media/MusicFolderLibrary.h"

namespace zo::kesk {

// The embedded pictures of the music folder's songs (the device music
// library of this platform).
class MusicFolderArtwork : public MusicLibraryArtworkSource {
public:
    explicit MusicFolderArtwork(std::string folder);

    bool artwork(uint64_t persistentID, std::vector<uint8_t>& encodedImage) const override;

private:
    MusicFolderLibrary m_library;
};

} // namespace zo::kesk
