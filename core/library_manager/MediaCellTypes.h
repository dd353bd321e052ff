#pragma once

#include <array>
#include <string_view>

#include "vekit/base/String.h"

namespace zo::kesk {

// The cell-type names of media rows and the cell style each one selects.
// Some names repeat with a second style; a lookup by name takes the first.
struct MediaCellType {
    std::string_view name;
    int style;
};

inline constexpr std::array<MediaCellType, 14> kMediaCellTypes { {
    { "MediaTCTrack", 1 },
    { "MediaTCGroup", 2 },
    { "MediaTCPlaylist", 3 },
    { "MediaTCAlbum", 4 },
    { "MediaTCGenre", 5 },
    { "MediaTCRecommend", 6 },
    { "MediaTCRecording", 7 },
    { "MediaTCHistory", 8 },
    { "MediaTCPlaylist", 9 },
    { "MediaTCFolder", 10 },
    { "MediaTCHeader", 11 },
    { "MediaTCTrack", 12 },
    { "MediaTCAlbum", 13 },
    { "MediaTCGroup", 14 },
} };

// The style of a cell-type name; 0 for an empty or unknown name.
int mediaCellStyle(const zo::vekit::String& cellType);

} // namespace zo::kesk
