#pragma once

#include <cstdint>

#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// One request of the cover-art loader's two queues.
struct CoverArtLoadRequest {
    AssetResID resID;
    // The persistent id as 16 upper-case hexadecimal digits (music library),
    // or the artwork address (downloads); empty when the track is unknown.
    zo::vekit::String key;
    uint32_t ticket = 0; // from 1, shared by both queues
    uint8_t large = 0;
};

} // namespace zo::kesk
