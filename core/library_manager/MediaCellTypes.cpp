/*
 * Finds a cell name's style by scanning the table in order, so "MediaTCTrack" gives 1, never 12.
 */
#include "MediaCellTypes.h"

namespace zo::kesk {

int mediaCellStyle(const zo::vekit::String& cellType)
{
    const std::string_view name(cellType.c_str(), static_cast<size_t>(cellType.length()));
    for (const auto& entry : kMediaCellTypes) {
        if (entry.name == name) {
            return entry.style;
        }
    }
    return 0;
}

} // namespace zo::kesk
