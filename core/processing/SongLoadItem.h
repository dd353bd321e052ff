#pragma once

#include <cstdint>

#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"
#include "vekit/base/TrackAnalysisInfo.h"

namespace zo::kesk {

// One requested stream import, waiting or running (main thread only).
struct SongLoadItem {
    zo::vekit::String m_guid;
    zo::vekit::String m_filePath; // file path or stream address
    zo::vekit::String m_cacheFilePath;
    AssetResID m_resID;
    bool m_started = false;
    bool m_cancelled = false;
    TrackAnalysisInfo m_analysisInfo;
    int32_t m_deckPosition = 0;
    float m_durationSeconds = 0.0f; // whole seconds, 0 unknown
    // An unknown length is measured on the processing thread first.
    bool m_durationAsked = false;
    bool m_durationMeasured = false;
    double m_measuredDuration = 0.0;
};

} // namespace zo::kesk
