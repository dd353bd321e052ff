#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/analysis/AnalyzerCore.h"
#include "core/analysis/BeatTracker.h"
#include "core/analysis/HalfbandDecimator.h"
#include "core/analysis/HarmonicChange.h"
#include "core/analysis/KeyDetector.h"

namespace daz::dsp {

// What the analysis of one track found.
struct TrackAnalysisResult {
    float replayGain = 0.0f; // dB
    float bpm = 0.0f; // 0 when no tempo was found
    float firstBeat = 0.0f; // samples at 44100 Hz
    int32_t key = -1; // 0..23, -1 for none
};

// The analysis of one decoded track: mixes interleaved stereo at 44100 Hz
// to mono, decimates it 2:1 and feeds the analysis core and the key
// detector; finish runs the beat tracker and writes the archives.
// Calling order: configure, process for every block, finish once. Runs on
// the analysis thread.
class TrackAnalyzer {
public:
    // Feature bits of configure.
    static constexpr int32_t kLoudness = 1;
    static constexpr int32_t kReserved = 2; // set by the front end, read nowhere
    static constexpr int32_t kKey = 4;
    static constexpr int32_t kTimbre = 8;
    static constexpr int32_t kTransients = 16;
    // Core loudness (dB) minus this is the replay gain.
    static constexpr float kReplayGainReference = 90.30873f;

    TrackAnalyzer();
    ~TrackAnalyzer();
    TrackAnalyzer(const TrackAnalyzer&) = delete;
    TrackAnalyzer& operator=(const TrackAnalyzer&) = delete;

    // sampleCount: the track's expected length in frames at 44100 Hz.
    void configure(int32_t flags, uint64_t sampleCount, float sampleRate);
    void setTempoRange(float minBPM, float maxBPM);
    void process(const float* interleaved, uint64_t frames);
    // Writes the transient archive (always) and the timbre archive (with
    // kTimbre), whose failures are not the result's concern. Empty, with a
    // log line, when a damaged value ends the track's analysis.
    std::optional<TrackAnalysisResult> finish(const std::string& transientsPath, const std::string& timbrePath);

    // Tempo and first beat of a transient list over duration seconds into
    // result; false, with a log line, when a non-finite value ends the analysis.
    // With harmony (the key detector's chroma frames) the bar lines follow
    // the chord changes too.
    bool estimateBeat(const std::vector<Transient>& transients, float duration, TrackAnalysisResult& result,
        const HarmonicChange& harmony = {}) const;

    static bool writeTransients(const std::vector<Transient>& transients, const std::string& path);
    static bool writeTimbreFeatures(const TimbreFeatures& features, const std::string& path);

    uint32_t framesProcessed() const { return m_framesProcessed; }

private:
    int32_t m_flags = 0;
    uint32_t m_framesProcessed = 0;
    bool m_coreConfigured = false;
    std::unique_ptr<AnalyzerCore> m_core;
    BeatTracker m_beatTracker { 110.0f, 220.0f };
    std::unique_ptr<KeyDetector> m_keyDetector;
    HalfbandDecimator m_resampler;
    std::vector<float> m_mono;
};

} // namespace daz::dsp
