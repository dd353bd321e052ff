#pragma once

#include <atomic>
#include <cstdint>

#include "vekit/base/String.h"

namespace zo::kesk {

enum CuePointType : uint32_t {
    kCuePointCue = 0,
    kCuePointLoop = 1,
    kCuePointFadeIn = 2,
    kCuePointFadeOut = 3,
    kCuePointLoad = 4,
    kCuePointGrid = 5,
};

// The process-wide cue-point id counter; starts at 1, one value per newly
// made cue point, safe from several threads.
extern std::atomic<int32_t> g_nextCuePointID;

// One cue point of a track. Positions and loop lengths are in 100-ns units
// (10,000,000 per second) except the loop length in ticks (4096 per beat).
// A new cue point takes the next id; copies keep the source's id.
class CuePoint {
public:
    CuePoint();
    CuePoint(const CuePoint&) = default;
    CuePoint& operator=(const CuePoint&) = default;
    // Moved, not copied, when a track's list of cues grows.
    CuePoint(CuePoint&&) noexcept = default;
    CuePoint& operator=(CuePoint&&) noexcept = default;
    virtual ~CuePoint() = default;

    zo::vekit::String m_name;
    int64_t m_position = 0;
    int32_t m_id;
    int32_t m_hotCueIndex = 0;
    uint32_t m_type = kCuePointCue;
    int64_t m_loopLengthTicks = 0;
    int64_t m_loopLength = 0;
};

} // namespace zo::kesk
