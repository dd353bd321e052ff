/*
 * Builds and checks the text keys of tracks.
 */
#include "core/library/records/TrackKeyText.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/library/records/AssetProperties.h"

namespace zo::kesk {

zo::vekit::String persistentIdText(uint64_t id)
{
    // The casts make both arguments match %lX whatever the width of unsigned long.
    return zo::vekit::String::format(
        "%08lX%08lX", static_cast<unsigned long>(id >> 32), static_cast<unsigned long>(id & 0xffffffffu));
}

zo::vekit::String trackKeyText(const AssetProperties& properties)
{
    if (properties.m_resID.restype == kResTypeSoundCloudTrack) {
        return properties.m_guid;
    }
    return persistentIdText(properties.m_persistentID);
}

bool isTrackKeyText(const zo::vekit::String& text)
{
    const std::string key = text.toStdString();
    // The length test also rejects empty text, for which all_of alone would answer true.
    // Lower-case digits pass too.
    return key.size() == 16
        && std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

} // namespace zo::kesk
