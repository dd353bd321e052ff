#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/analysis/CepstralLifter.h"
#include "core/analysis/PitchAnalyzer.h"

namespace daz::dsp {

// Musical key of a track from its mono audio at 22050 Hz: frames of 0.25 s
// every 0.125 s become 60-semitone spectra (MIDI notes 33..92), folded to
// 12-bin chroma, averaged over 4-s groups and correlated with rotated major
// and minor key profiles; strong correlations are summed on the 12-position
// key wheel (a major key and its relative minor share a position).
//
// Key index: 0..11 major (tonic pitch class, C = 0), 12..23 minor; -1 for
// no key. Runs on the analysis thread.
class KeyDetector {
public:
    static constexpr float kSampleRate = 22050.0f; // of the mono input
    static constexpr int32_t kFrameLength = 5513; // 0.25 s at 22050 Hz
    static constexpr int32_t kHop = 2756;
    static constexpr int32_t kSemitones = 60;

    KeyDetector();

    // sampleCount: the expected track length at sampleRate (reserves the
    // chroma list); minorWeight (clamped to 0..1) weighs the minor keys.
    void configure(uint64_t sampleCount, float sampleRate, float minorWeight);
    void process(const float* samples, uint32_t count);
    // The key index, or -1 for less than 15 s of audio or a mean level
    // below -40 dB.
    int32_t result();

    // Wheel position (0..11, circle of fifths) of a key index 0..23.
    static int32_t wheelPosition(int32_t keyIndex);
    size_t chromaFrameCount() const { return m_chromaFrames.size(); }
    // Frame i covers samples i x kHop .. i x kHop + kFrameLength at kSampleRate.
    const std::vector<std::array<float, 12>>& chromaFrames() const { return m_chromaFrames; }

    using Chroma = std::array<float, 12>;
    // The key from per-group correlations in wheel order: groups whose best
    // correlation comes within 75 % of the track's best are summed on the
    // wheels; the strongest position wins, major only when its major sum
    // exceeds its minor sum.
    static int32_t decide(const std::vector<Chroma>& majorCorr, const std::vector<Chroma>& minorCorr, float maxMajor,
        float maxMinor, float minorWeight);

private:
    void finishFrame();
    static void normalise(Chroma& values);

    int32_t m_key = -1;
    float m_minorWeight = 0.5f;
    int32_t m_countdown = kFrameLength;
    float m_sumSquares = 0.0f;
    int32_t m_sampleCount = 0;
    std::vector<float> m_frame;
    std::vector<float> m_spectrum;
    std::vector<float> m_weighted;
    std::vector<Chroma> m_chromaFrames;
    Chroma m_majorProfile {};
    Chroma m_minorProfile {};
    PitchAnalyzer m_pitch;
    CepstralLifter m_weighting;
};

} // namespace daz::dsp
