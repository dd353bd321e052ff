#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/analysis/LoudnessMeter.h"
#include "core/analysis/TimbreAnalyzer.h"
#include "core/analysis/Transient.h"
#include "core/dsp/RealFft.h"

namespace daz::dsp {

// The hop engine of the analysis core and everything it drives: onset
// detection and the transient list, loudness frames and timbre rows.
//
// Time grid at 22050 Hz: hop = 64 samples; coarse frame = 8 hops = 512
// samples; block = 344 hops = 43 coarse frames. Samples enter through a
// 512-sample input block, so a last incomplete block is never analysed.
// All per-hop buffers are fixed; only the transient list, the low- and
// top-band envelopes (one float each per hop) and the loudness frames grow,
// into room reserved by reset() from the announced track length.
class AnalyzerEngine {
public:
    static constexpr int kFrameSize = 512;
    static constexpr int kHop = 64;
    static constexpr int kHopsPerCoarse = 8;
    static constexpr int kHopsPerBlock = 344;
    static constexpr int kCoarsePerBlock = 43;
    static constexpr int kOnsetBins = 80;

    AnalyzerEngine();

    // Clears all state; room for sampleCount frames at 44100 Hz.
    void reset(uint64_t sampleCount);

    void setSwitches(bool transients, bool loudness, bool timbre);

    // Mono samples at 22050 Hz, in stream order.
    void process(const float* samples, uint32_t count);

    // Peak-picks the last incomplete block, fills in lowRise, normalises the
    // strengths, sorts, and builds the timbre model. Once only.
    void finalise();

    float computeLoudness() const { return m_loudness.loudness(); }

    const std::vector<Transient>& transients() const { return m_transients; }
    const TimbreFeatures& timbreFeatures() const { return m_timbre.features(); }
    const TimbreAnalyzer& timbre() const { return m_timbre; }
    const LoudnessMeter& loudnessMeter() const { return m_loudness; }
    uint64_t hopCount() const { return m_hopCount; }
    bool isFinalised() const { return m_finalised; }

private:
    void processHop();
    void onsetStep(uint32_t hop);
    void pickPeaks(int count);
    void refinePending();
    void retimeUnderALowNote();

    bool m_transientsOn = false;
    bool m_loudnessOn = false;
    bool m_timbreOn = false;

    float m_inputBlock[kFrameSize] = {};
    int m_inputFill = 0;

    RealFft m_fft;
    alignas(32) float m_window[kFrameSize] = {};
    alignas(32) float m_fftInput[kFrameSize] = {};
    alignas(32) float m_frame[kFrameSize] = {};
    alignas(32) float m_spectrum[kFrameSize / 2] = {};
    alignas(32) float m_previousFine[kFrameSize / 2] = {}; // spectrum A: one hop ago
    alignas(32) float m_previousCoarse[kOnsetBins] = {}; // spectrum B: one coarse frame ago
    // Fine onset values of the previous block (first half) and the current
    // block (second half): a peak picked at a block end may have its coarse
    // frame up to seven frames back, in the previous block.
    float m_fineValues[2 * kHopsPerBlock] = {};
    // The top band's (3.4 kHz up) rise over the same hops: where a click is.
    float m_topValues[2 * kHopsPerBlock] = {};
    float m_coarseValues[kCoarsePerBlock] = {};
    float m_peakWindow[7] = {};

    uint32_t m_hopCount = 0;
    int m_coarseInBlock = 0; // coarse values computed in the current block
    int m_fineIndex = 0;
    uint64_t m_blocksDone = 0;
    float m_previousIncrease = 0.0f;
    float m_blockSum = 0.0f;
    int m_pendingPeaks = 0;
    int64_t m_pendingOnsets[kCoarsePerBlock] = {}; // coarse frame of each pending peak
    float m_largestPeak = 0.0f;
    bool m_finalised = false;

    std::vector<float> m_lowEnvelope;
    std::vector<float> m_highEnvelope;
    std::vector<Transient> m_transients;
    // Transients whose drum attack a low note's rises precede: the index in
    // m_transients and the attack's time (see retimeUnderALowNote).
    struct LaterAttack {
        size_t transient;
        double position;
    };
    std::vector<LaterAttack> m_laterAttacks;
    LoudnessMeter m_loudness;
    TimbreAnalyzer m_timbre;
};

} // namespace daz::dsp
