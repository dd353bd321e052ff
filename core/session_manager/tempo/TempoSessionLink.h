#pragma once

#include <cstdint>

#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class DeckPlayer;

// What the tempo components ask of the session's other concerns: the
// feature notices, the track info, the cues, the beat quantise setting, the
// controller and the analysis. The session implements it.
class TempoSessionLink {
public:
    virtual ~TempoSessionLink() = default;

    virtual void onFeatureUsed(const zo::vekit::String& feature) = 0;
    virtual void postTrackInfo(const AssetResID& track, bool withCoverArt) = 0;
    virtual void applyTrackCues(DeckPlayer* player) = 0;
    virtual int64_t defaultBeatQuantize() const = 0;
    virtual void setDefaultBeatQuantize(const int64_t& ticks) = 0;
    virtual void postDriftModeAvailable() = 0;
    // The connected controller has its own key-lock control.
    virtual bool hasKeylockControl() const = 0;
    virtual bool isHardwareConnected() const = 0;
    // The tempo range the track analysis looks in.
    virtual void setAnalysisTempoRange(float minBpm, float maxBpm) = 0;
};

} // namespace zo::kesk
