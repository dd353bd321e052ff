/*
 * Answers picture requests by passing them to the folder library built from the path given at
 * construction.
 */
#include "core/library_manager/MusicFolderArtwork.h"

#include <utility>

namespace zo::kesk {

MusicFolderArtwork::MusicFolderArtwork(std::string folder)
    : m_library(std::move(folder))
{
}

bool MusicFolderArtwork::artwork(uint64_t persistentID, std::vector<uint8_t>& encodedImage) const
{
    return m_library.artwork(persistentID, encodedImage);
}

} // namespace zo::kesk
