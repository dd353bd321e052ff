#pragma once

#include <cstdint>
#include <vector>

#include "core/analysis/SongLoader.h"
#include "core/analysis/TrackAnalyzer.h"
#include "vekit/base/String.h"
#include "vekit/base/TrackAnalysisInfo.h"

namespace zo::kesk {

// The analysis job of one track: fed the decoded 16-bit stereo frames at
// 44100 Hz block by block, it fills the track's analysed tempo, downbeat,
// replay gain and key and writes its transient and timbre archives.
class SongAnalyzer {
public:
    // The tempo range the tracker folds its result into (BPM).
    SongAnalyzer(const float& minBPM, const float& maxBPM);

    // The longest track analysed (seconds): configure allocates by the
    // length a file claims, so longer claims are refused before it.
    static constexpr double kMaxAnalysedSeconds = 1200.0;

    // sampleCount: the track's duration in frames at 44100 Hz. Without key
    // detection neither the key nor the timbre model is computed.
    void configure(uint64_t sampleCount, bool detectKey);
    void process(const int16_t* interleaved, uint64_t frames);
    // Reads an opened loader to its end in blocks of kLoaderBlock frames and
    // processes them; the frames fed.
    static constexpr int64_t kLoaderBlock = 57345;
    uint64_t processAll(SongLoader& loader);
    // Fills out; false, leaving out as it was, when a damaged value ended
    // the track's analysis (logged).
    bool finish(const zo::vekit::String& transientsPath, const zo::vekit::String& timbrePath, TrackAnalysisInfo& out);

    // Copies a result into out: the first beat truncated to a sample
    // position, a missing key (-1) stored as not found only under key detection.
    static void store(const daz::dsp::TrackAnalysisResult& result, bool detectKey, TrackAnalysisInfo& out);

    // The frames converted to floats and analysed at a time.
    static constexpr uint64_t kConversionFrames = 4096;

private:
    bool m_detectKey = false;
    daz::dsp::TrackAnalyzer m_analyzer;
    std::vector<float> m_conversion;
};

} // namespace zo::kesk
