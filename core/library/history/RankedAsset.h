#pragma once

#include "core/library/records/AssetProperties.h"
#include "vekit/base/AssetResID.h"

namespace zo::kesk {

// A track as the recommendation ranking sees it: its metadata, the row it
// came from and its score.
struct RankedAsset {
    // Excludes the track from the recommendations.
    static constexpr float kExcluded = -1000.0f;

    RankedAsset(const AssetProperties& p, const AssetResID& id)
        : properties(p)
        , resID(id)
    {
    }

    AssetProperties properties;
    AssetResID resID;
    float score = 0.0f;
};

} // namespace zo::kesk
