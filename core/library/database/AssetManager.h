#pragma once

#include <cstdint>

#include "core/library/records/AssetProperties.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"
#include "vekit/base/TrackAnalysisInfo.h"

namespace zo::kesk {

// A store of tracks that the asset manager routes resource types to, like
// the local database: the streaming-service tracks sit behind it. Main
// thread only.
class AssetManager {
public:
    virtual ~AssetManager() = default;

    virtual void setAnalysisInfo(TrackAnalysisInfo& info) = 0;
    virtual bool needsCaching(const AssetResID& resID) = 0;
    virtual bool getAnalysisInfo(const AssetResID& resID, TrackAnalysisInfo& out) = 0;
    virtual void updateAssetProperties(AssetProperties& record) = 0;
    virtual bool getAssetProperties(const AssetResID& resID, AssetProperties& out) = 0;
    virtual bool findAssetByGuid(const zo::vekit::String& guid, AssetProperties& out) = 0;
    virtual bool getAssetPropertiesByIndex(int32_t index, AssetProperties& out) = 0;
    // False when its file was not written.
    virtual bool save() = 0;
    virtual bool isAvailable() const = 0;
};

} // namespace zo::kesk
