/*
 * Turns interleaved stereo blocks into half-rate mono, feeds that one signal to the analysis core
 * and the key detector, and derives tempo, key and replay gain from what they gathered. The
 * feature flags stored by configure decide in process and finish which branches run. The beat
 * tracker runs only in finish, since it needs the complete transient list and the final frame
 * count.
 */
#include "core/analysis/TrackAnalyzer.h"

#include <stdexcept>

#include "core/analysis/AnalysisArchives.h"
#include "vekit/base/Logger.h"

namespace daz::dsp {

namespace {
constexpr float kInputRate = 44100.0f;
constexpr float kMinorWeight = 0.5f;
} // namespace

TrackAnalyzer::TrackAnalyzer()
    : m_core(std::make_unique<AnalyzerCore>())
    , m_keyDetector(std::make_unique<KeyDetector>())
{
}

TrackAnalyzer::~TrackAnalyzer() = default;

void TrackAnalyzer::configure(int32_t flags, uint64_t sampleCount, float sampleRate)
{
    m_flags = flags;
    // The core is started by loudness or transients; kTimbre is only an option handed to it. With
    // flags = 8 alone the core stays off, and finish writes no timbre archive.
    if (flags & (kLoudness | kTransients)) {
        m_core->configure(sampleCount, (flags & kTransients) != 0, (flags & kLoudness) != 0, (flags & kTimbre) != 0);
        m_coreConfigured = true;
    }
    if (flags & kKey)
        m_keyDetector->configure(sampleCount, kInputRate, kMinorWeight);
    m_resampler.configure(sampleRate, KeyDetector::kSampleRate);
}

void TrackAnalyzer::setTempoRange(float minBPM, float maxBPM)
{
    m_beatTracker.setRange(minBPM, maxBPM);
}

void TrackAnalyzer::process(const float* interleaved, uint64_t frames)
{
    m_mono.resize(static_cast<size_t>(frames));
    for (uint64_t i = 0; i < frames; ++i)
        m_mono[static_cast<size_t>(i)] = (interleaved[2 * i] + interleaved[2 * i + 1]) * 0.5f;
    m_resampler.process(m_mono.data(), static_cast<uint32_t>(frames));
    if (m_coreConfigured)
        m_core->process(m_resampler.output(), m_resampler.outputSize());
    if (m_flags & kKey)
        m_keyDetector->process(m_resampler.output(), m_resampler.outputSize());
    // Counts input frames before decimation, which is why finish divides by 44100: 441000 frames
    // give a duration of 10 seconds.
    m_framesProcessed += static_cast<uint32_t>(frames);
}

bool TrackAnalyzer::estimateBeat(const std::vector<Transient>& transients, float duration, TrackAnalysisResult& result,
    const HarmonicChange& harmony) const
{
    // Only std::runtime_error and types derived from it become false; other exceptions pass
    // through. A throw from estimate comes before the assignments, so result keeps its former
    // values.
    try {
        const auto [bpm, firstBeat] = m_beatTracker.estimate(transients, 0, duration, harmony);
        result.bpm = bpm;
        // Seconds to samples: 0.5 becomes 22050.
        result.firstBeat = firstBeat * kInputRate;
        return true;
    } catch (const std::runtime_error& error) {
        zo::logger::Logger::instance().logf("TrackAnalyzer: track analysis ended: %s\n", error.what());
        return false;
    }
}

std::optional<TrackAnalysisResult> TrackAnalyzer::finish(
    const std::string& transientsPath, const std::string& timbrePath)
{
    TrackAnalysisResult result;
    std::vector<Transient> transients;
    if (m_coreConfigured)
        transients = m_core->transients();
    writeTransients(transients, transientsPath);
    const HarmonicChange harmony = (m_flags & kKey)
        ? HarmonicChange(m_keyDetector->chromaFrames(), KeyDetector::kHop / KeyDetector::kSampleRate,
            KeyDetector::kFrameLength / KeyDetector::kSampleRate)
        : HarmonicChange();
    // A failed beat estimate drops the whole result and skips the timbre archive; the transient
    // archive has been written by then.
    if (!estimateBeat(transients, static_cast<float>(m_framesProcessed) / kInputRate, result, harmony))
        return std::nullopt;
    if ((m_flags & kTimbre) && m_coreConfigured)
        writeTimbreFeatures(m_core->timbreFeatures(), timbrePath);
    if (m_flags & kKey)
        result.key = m_keyDetector->result();
    if ((m_flags & kLoudness) && m_coreConfigured)
        result.replayGain = m_core->loudness() - kReplayGainReference;
    return result;
}

bool TrackAnalyzer::writeTransients(const std::vector<Transient>& transients, const std::string& path)
{
    return writeTransientArchive(transients, path);
}

bool TrackAnalyzer::writeTimbreFeatures(const TimbreFeatures& features, const std::string& path)
{
    return writeTimbreArchive(features, path);
}

} // namespace daz::dsp
