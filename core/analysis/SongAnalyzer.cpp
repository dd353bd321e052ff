/*
 * Feeds decoded audio to one streaming analyser and copies its findings into the track's info.
 * configure comes first, then process for each block or processAll for a whole loader, and finish
 * last. The key flag kept by configure is used again in finish, so that a key is stored only when
 * one was asked for.
 */
#include "core/analysis/SongAnalyzer.h"

#include <algorithm>

#include "core/dsp/DspPrimitives.h"

namespace zo::kesk {

namespace {
constexpr int32_t kAllFeatures = 31;
constexpr int32_t kWithoutKey
    = daz::dsp::TrackAnalyzer::kLoudness | daz::dsp::TrackAnalyzer::kReserved | daz::dsp::TrackAnalyzer::kTransients;
} // namespace

SongAnalyzer::SongAnalyzer(const float& minBPM, const float& maxBPM)
{
    m_analyzer.setTempoRange(minBPM, maxBPM);
}

void SongAnalyzer::configure(uint64_t sampleCount, bool detectKey)
{
    m_detectKey = detectKey;
    m_analyzer.configure(detectKey ? kAllFeatures : kWithoutKey, sampleCount, 44100.0f);
}

void SongAnalyzer::process(const int16_t* interleaved, uint64_t frames)
{
    // Converted and fed a slice at a time: the analyser streams, so the
    // result is the same, and the buffers stay small whatever the block.
    m_conversion.resize(static_cast<size_t>(2 * kConversionFrames));
    // 10000 frames go through as slices of 4096, 4096 and 1808.
    for (uint64_t at = 0; at < frames; at += kConversionFrames) {
        const uint64_t slice = std::min<uint64_t>(kConversionFrames, frames - at);
        // Offsets and counts double here because each frame holds two samples.
        int16ToFloatScaled(interleaved + 2 * at, static_cast<int>(2 * slice), m_conversion.data());
        m_analyzer.process(m_conversion.data(), slice);
    }
}

uint64_t SongAnalyzer::processAll(SongLoader& loader)
{
    std::vector<int16_t> block(2 * kLoaderBlock);
    uint64_t total = 0;
    while (true) {
        // Read overwrites frames with the delivered count, so the request is set afresh on each
        // pass.
        int64_t frames = kLoaderBlock;
        if (!loader.Read(block.data(), frames))
            break;
        // A loader may return true with 0 frames while it waits for data; nothing is processed
        // then and the loop asks again.
        process(block.data(), static_cast<uint64_t>(frames));
        total += static_cast<uint64_t>(frames);
    }
    return total;
}

bool SongAnalyzer::finish(
    const zo::vekit::String& transientsPath, const zo::vekit::String& timbrePath, TrackAnalysisInfo& out)
{
    const auto result = m_analyzer.finish(transientsPath.toStdString(), timbrePath.toStdString());
    if (!result)
        return false;
    store(*result, m_detectKey, out);
    return true;
}

void SongAnalyzer::store(const daz::dsp::TrackAnalysisResult& result, bool detectKey, TrackAnalysisInfo& out)
{
    out.setAutoBPM(result.bpm);
    out.setAutoDownbeat(static_cast<int64_t>(result.firstBeat));
    out.setReplayGain(result.replayGain);
    // Without key detection the key already in out is left as it was.
    if (detectKey)
        out.setAutoKey(result.key < 0 ? TrackAnalysisInfo::kKeyNotFound : result.key);
}

} // namespace zo::kesk
