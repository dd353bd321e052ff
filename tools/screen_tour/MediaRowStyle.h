#pragma once

namespace screen_tour {

// The resource type of a browser list's rows, and its cell style, for the
// stand-in libraries the tools fill the browser with.
struct MediaRowStyle {
    int restype;
    const char* cellType;
};

inline MediaRowStyle mediaRowStyleOf(int listType)
{
    switch (listType) {
    case 8:
    case 22:
    case 26:
        return { 4, "MediaTCPlaylist" };
    case 3:
        return { 2, "MediaTCGroup" };
    case 6:
        return { 3, "MediaTCAlbum" };
    case 11:
        return { 8, "MediaTCGenre" };
    case 15:
        return { 10, "MediaTCRecording" };
    case 18:
        return { 7, "MediaTCHistory" };
    case 30:
        return { 22, "MediaTCRecommend" };
    default:
        return { 1, "MediaTCTrack" };
    }
}

} // namespace screen_tour
