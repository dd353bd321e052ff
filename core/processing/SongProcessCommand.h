#pragma once

#include <cstdint>

#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// The one record of the processing thread's command and result rings and of
// its queues, copied by value. Command kinds go from the main thread to the
// processing thread, result kinds back.
struct SongProcessCommand {
    // Commands.
    static constexpr int32_t kMergePending = 1;
    static constexpr int32_t kImportAnalysed = 2; // capture only
    static constexpr int32_t kImportAndAnalyse = 3; // capture and analysis
    static constexpr int32_t kCancelImport = 4;
    static constexpr int32_t kAnalyse = 8; // background analysis
    static constexpr int32_t kEnableProcessing = 12;
    static constexpr int32_t kDisableProcessing = 13;
    // The length of a waiting import's file that states none (decoded whole).
    static constexpr int32_t kMeasureDuration = 16;
    // Results.
    static constexpr int32_t kImportFinished = 6;
    static constexpr int32_t kTrackAnalysed = 9;
    static constexpr int32_t kBackgroundProgress = 10;
    static constexpr int32_t kImportProgress = 11;
    static constexpr int32_t kImportStalled = 15;
    // Kind 16's answer: m_duration, 0 when the file could not be read.
    static constexpr int32_t kDurationMeasured = 17;

    int32_t m_kind = 0;
    // The track's key text (16 hex digits); it names the profile files. In
    // progress records: the text shown.
    zo::vekit::String m_guid;
    zo::vekit::String m_path;
    // Opened instead of m_path when that is empty.
    zo::vekit::String m_fallbackPath;
    AssetResID m_resID;
    double m_duration = 0.0; // seconds, 0 unknown
    // Kinds 6 and 9: the task succeeded; kind 11: the import is finished.
    bool m_success = false;
    int32_t m_priority = 0; // higher first
    int32_t m_complete = 0;
    int32_t m_total = 0;
    bool m_enabled = false;
    // Analysed even while background processing is disabled.
    bool m_forced = false;
    // Kind 10: an error; kind 9: no decoder opens the track's file.
    bool m_error = false;
    float m_progress = 0.0f; // 0..1
};

} // namespace zo::kesk
