/*
 * Plain values of one account, copied whole from a worker's profile answer.
 */
#pragma once

#include <cstdint>

#include "vekit/base/String.h"

namespace zo::kesk {

// The signed-in SoundCloud user.
struct SoundCloudProfile {
    zo::vekit::String m_id;
    // When empty or "null", the client reports m_id instead.
    zo::vekit::String m_name;
    zo::vekit::String m_plan;
    // Empty or "null" means no picture is fetched.
    zo::vekit::String m_avatarURL;
    zo::vekit::String m_country;
    int32_t m_trackCount = 0;
    int32_t m_followersCount = 0;
    int32_t m_followingsCount = 0;
    int32_t m_publicFavoritesCount = 0;
};

} // namespace zo::kesk
