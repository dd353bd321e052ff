#pragma once

#include <cstdint>

#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// One song handed to the processing thread's background queue.
struct SongProcessEntry {
    uint64_t m_persistentID = 0;
    // Music-library asset address, or a SoundCloud track's stream address.
    zo::vekit::String m_filePath;
    int32_t m_playCount = 0;
    int32_t m_rating = 0;
    double m_duration = 0.0; // seconds
    // The track's analysis is complete.
    bool m_analysed = false;
    // Only for SoundCloud tracks.
    zo::vekit::String m_guid;
    AssetResID m_resID;
};

} // namespace zo::kesk
