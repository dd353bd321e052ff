#pragma once

#include <cstdint>

#include "vekit/base/String.h"

// Cue types: what a cue point marks.
enum CuePointType : uint32_t {
    kCuePointCue = 0,
    kCuePointLoop = 1,
    kCuePointFadeIn = 2,
    kCuePointFadeOut = 3,
    kCuePointLoad = 4,
    kCuePointGrid = 5,
};

// A cue point of a track. A default-constructed cue takes the next id of
// the process-wide counter; copies keep the source's id.
class CuePoint {
public:
    CuePoint();
    CuePoint(const CuePoint&) = default;
    CuePoint& operator=(const CuePoint&) = default;
    virtual ~CuePoint() = default;

    zo::vekit::String m_name;
    int64_t m_position = 0; // 100-ns units into the track
    int32_t m_id = 0;
    int32_t m_hotCueIndex = 0; // hot-cue slot 0..7; -1 on no slot
    uint32_t m_type = kCuePointCue; // CuePointType
    int64_t m_loopLengthTicks = 0; // 4096 per beat (loops only)
    int64_t m_loopLength = 0; // 100-ns units (loops only)
};

// The id the next default-constructed cue takes (starts at 1).
extern int32_t g_nextCuePointID;
