#pragma once

#include <cstdint>

#include "vekit/base/AssetResID.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// One request a caller queued with the SoundCloud client; the kind's
// builder turns it into a transfer.
struct SoundCloudWebRequest {
    int32_t m_kind = 0;
    zo::vekit::String m_first;
    zo::vekit::String m_second;
    zo::vekit::SimplePtrArray<zo::vekit::String*> m_ids; // kinds 10 and 11
    int32_t m_listId = 0;
};

// A track id the application already stores, with its resource id.
struct StreamIDPair {
    zo::vekit::String m_trackId;
    AssetResID m_resID;
};

} // namespace zo::kesk
