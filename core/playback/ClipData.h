#pragma once

#include <cstdint>

#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// One clip player's record, as a saved set and the deck controller keep it.
// A new record is all zero except continuous play 1 and key 1000 (no key).
struct ClipData {
    AssetResID asset; // the clip's track
    int32_t clipId = 0;
    float gain = 0.0f;
    zo::vekit::String name; // display name
    float bpm = 0.0f;
    int64_t length = 0; // track length, 100-ns units
    float lengthBpm = 0.0f; // beats per minute of the length
    uint8_t continuousPlay = 1;
    int32_t key = 1000;
    uint64_t uid = 0;
};

} // namespace zo::kesk
