#pragma once

#include <cstdint>

class Command;
namespace zo::vekit {
class UIMessage;
}

// Resource types that the foundation and the players rely on; the music
// library owns the full numbering.
enum AssetResType : int32_t {
    kResTypeNone = 0,
    kResTypeLocal = 1, // local database: the resid is the database index
    kResTypeAlbumRow = 2, // resid: a track of the album; 0 for "All Songs"
    kResTypeArtistRow = 3, // resid 0; the row key holds the artist
    kResTypePlaylistRow = 4, // resid: running id of the playlist or folder
    kResTypePlaylistEntry = 5, // playlist-entry row of a browser list
    kResTypeFolderRow = 6, // folder tree row; resid: running id of the folder
    kResTypeHistoryRow = 7, // resid: running id of the history playlist
    kResTypeGenreRow = 8, // resid 0
    kResTypeRecommendedLocal = 9, // resid: the database index
    kResTypeRecording = 10,
    kResTypeSoundCloudTrack = 11, // track of the online streaming service
    kResTypeSoundCloudPlaylist = 12,
    kResTypeSoundCloudCategory = 13, // explore category
    kResTypeSoundCloudUser = 14,
    kResTypeMoreRowFirst = 15, // 15 to 21: "More ..." row of a search section
    kResTypeMoreRowLast = 21,
    kResTypeRecommendedSoundCloud = 22,
    kResTypeHeaderRow = 23, // header or message row of a browser list
};

// Names a track (or another library item) by its source and its index there.
// As one 64-bit value the resid is the low half and the restype the high half.
struct AssetResID {
    int32_t resid = 0; // index of the item within its source
    int32_t restype = 0; // the source; 0 = none

    AssetResID() = default;
    AssetResID(int32_t id, int32_t type)
        : resid(id)
        , restype(type)
    {
    }

    // Null when either half is 0.
    bool isNull() const { return resid == 0 || restype == 0; }
    uint64_t toUInt64() const { return (uint64_t(uint32_t(restype)) << 32) | uint32_t(resid); }

    // resid from the int parameter "resid" (unchanged when absent), restype
    // from "restype" (0 when absent).
    void readFromMessage(const zo::vekit::UIMessage& message);
    void writeToMessage(zo::vekit::UIMessage& message) const;
    // resid from key 103, restype from key 104, both read only as unsigned
    // values (resid unchanged when absent, restype 0); true when key 104 was
    // present as unsigned.
    bool readFromCommand(const Command& command);
    // Sets keys 103 and 104 as unsigned; the result of setting 104.
    bool writeToCommand(Command& command) const;

    bool operator==(const AssetResID& other) const { return resid == other.resid && restype == other.restype; }
    bool operator!=(const AssetResID& other) const { return !(*this == other); }
    bool operator<(const AssetResID& other) const { return toUInt64() < other.toUInt64(); }
};
