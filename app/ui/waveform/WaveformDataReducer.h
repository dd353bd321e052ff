#pragma once

#include <cstdint>

#include "core/audio/plot/IWaveformDataReducer.h"

namespace zo::kesk {

// The waveform data reducer. Plot records hold, per 64 samples at 44100 Hz:
//   channel 0  low-band envelope (below 200 Hz) plus the onset value
//   channel 1  mid-band envelope (200 Hz .. 4 kHz), two records late
//   channel 2  high-band envelope (above 4 kHz), two records late
//   channel 3  onset value, from the kick band (100 .. 180 Hz)
// A unit of 64 records covers 2048 samples: records 0-31 are level 0 (64
// samples each); level L (1..5) starts at record 64 - 2^(6-L) with
// 2^(5-L) records of 64 * 2^L samples; record 63 is reserved (zero).
// Values are the low 16 bits of the truncated float, not clamped.
//
// Between resets all calls are one continuous stream. Not thread-safe; owns
// no memory outside itself.
class WaveformDataReducer : public IWaveformDataReducer {
public:
    static constexpr int kSamplesPerUnit = 2048;
    static constexpr int kUnitBytes = 512;
    static constexpr int kRecordsPerUnit = 64;
    static constexpr int kRecordBytes = 8;
    static constexpr int kLevels = 6;

    // A biquad's coefficients: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
    struct Biquad {
        float b0, b1, b2, a1, a2;
    };

    WaveformDataReducer();
    virtual ~WaveformDataReducer() = default;

    bool ReducePlotData(const void* samples, int32_t count, void* out, int32_t& outBytes) override;
    bool ReduceStripeData(
        const void* plotBytes, int32_t byteCount, int32_t streamLength, void* out, int32_t& outBytes) override;
    void Reset() override;

    // Stage 0 or 1 of lane 0 (low), 1 (mid), 2 (high) or 3 (kick).
    Biquad stageCoefficients(int stage, int lane) const;

    // The stripe's pyramid level and threshold (level-L records per stripe
    // record, 16.16) for a stream of streamLength samples.
    static void stripeLevel(int streamLength, int& level, int& threshold);

    // First record of a pyramid level within its unit.
    static constexpr int levelStart(int level) { return kRecordsPerUnit - (1 << (6 - level)); }
    static constexpr int levelCount(int level) { return 1 << (5 - level); }

    // Truncates toward zero (saturating at the 32-bit range, NaN as 0) and
    // keeps the low 16 bits.
    static int16_t toStored(float value);

private:
    static constexpr int kLanes = 4;
    static constexpr int kFollowers = 19;
    static constexpr int kKickFollower = 18;
    static constexpr int kOnsetStages = 3;

    // Adaptive envelope follower: moves by the fraction m for small relative
    // changes, nearly all the way for large ones.
    struct Follower {
        float envelope;
        float relative;
        float m, rise, fall;
        float feed(float input);
    };

    // One high-pass, rise and two-peak-follower stage of the onset chain.
    struct OnsetStage {
        float x1, x2, y1, y2;
        float previous[3]; // high-pass outputs 1, 2 and 3 records ago
        float peak, peak2;
        float release;
        float feed(float input);
    };

    void initFilters();
    void clearState();
    // One 2048-sample block into one unit (levels 0 to 5, unsmoothed).
    void reduceBlocks(const float* samples, uint8_t* unit);
    // Smooths channels 0 to 2 of levels 1 to 5 of count new units.
    void smoothPyramid(uint8_t* units, int count);
    int decimateStripe(const uint8_t* units, int unitCount, int streamLength, uint8_t* out);

    // Per stage and lane, laid out lane-minor so that the four lanes of a
    // sample are one four-wide vector operation.
    alignas(16) float m_b0[2][kLanes];
    alignas(16) float m_b1[2][kLanes];
    alignas(16) float m_b2[2][kLanes];
    alignas(16) float m_a1[2][kLanes];
    alignas(16) float m_a2[2][kLanes];
    alignas(16) float m_x1[2][kLanes];
    alignas(16) float m_x2[2][kLanes];
    alignas(16) float m_y1[2][kLanes];
    alignas(16) float m_y2[2][kLanes];

    Follower m_followers[kFollowers];
    OnsetStage m_onset[kOnsetStages];
    float m_delayMid[2]; // mid envelope 1 and 2 records ago
    float m_delayHigh[2];

    float m_stripeSum[4];
    int32_t m_stripeCount;
    int32_t m_stripePhase; // 16.16 level records
};

} // namespace zo::kesk
