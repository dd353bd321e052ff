#pragma once

#include <cstdint>

#include "vekit/base/String.h"

namespace zo::kesk {

// One track of a recording's track list file, as read back.
struct MixRecordItem {
    zo::vekit::String m_name;
    zo::vekit::String m_artist;
    int32_t m_startTime = 0; // whole seconds from the start of the recording
    uint64_t m_guid = 0;
    int32_t m_resType = 0; // 1 local, 11 SoundCloud, 0 other
};

} // namespace zo::kesk
