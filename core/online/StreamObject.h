#pragma once

#include <cstdint>

#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// Resource types of the SoundCloud records.
enum SoundCloudResType : int32_t {
    kSoundCloudTrack = 11,
    kSoundCloudPlaylist = 12,
    kSoundCloudExploreCategory = 13,
    kSoundCloudUser = 14,
};

// One SoundCloud track, playlist, explore category or user as the client
// received it.
class StreamObject {
public:
    StreamObject() = default;
    virtual ~StreamObject() = default;
    StreamObject(const StreamObject&) = default;
    StreamObject& operator=(const StreamObject&) = default;

    bool isTrack() const { return m_resID.restype == kSoundCloudTrack; }

    zo::vekit::String m_id; // decimal id as received; empty for categories and unusable ids
    zo::vekit::String m_title;
    zo::vekit::String m_artworkURL;
    zo::vekit::String m_largeArtworkURL; // "large" replaced by "t300x300"
    uint32_t m_durationMs = 0;
    zo::vekit::String m_parentId; // the playlist the track came with
    zo::vekit::String m_artist;
    zo::vekit::String m_album;
    int32_t m_requestNumber = 0; // -1 once no result collection may count it
    int32_t m_listId = 0;
    AssetResID m_resID;
    int32_t m_parentType = 0; // 12 playlist, 13 explore category, 0 none
    zo::vekit::String m_ownerId;
    bool m_streamable = false;
    bool m_favorite = false;
    zo::vekit::String m_nextPageURL;
    bool m_liked = false; // part of the user's collection
};

} // namespace zo::kesk
