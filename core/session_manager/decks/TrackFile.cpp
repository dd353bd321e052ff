#include "core/session_manager/decks/TrackFile.h"

#include <filesystem>

#include "core/library/records/AssetProperties.h"
#include "core/media/MusicFolderLibrary.h"

namespace zo::kesk {

std::string TrackFile::path(const AssetProperties& properties)
{
    const std::string address = properties.getFilePath().toStdString();
    if (!address.empty() && address.front() == '/')
        return address;
    return MusicFolderLibrary::pathFromFileUrl(address);
}

std::string TrackFile::name(const AssetProperties& properties)
{
    return std::filesystem::path(path(properties)).filename().string();
}

std::string TrackFile::shownName(const AssetProperties& properties)
{
    const std::string title = properties.m_title.toStdString();
    return title.empty() ? name(properties) : title;
}

} // namespace zo::kesk
