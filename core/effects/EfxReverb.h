#pragma once

#include <cstdint>

#include "core/dsp/GainSmoother.h"
#include "core/effects/EfxBase.h"

namespace zo::kesk {

// A feedback delay network reverb in fixed point (type 14): eight delay
// lines of prime lengths mixed by an 8 x 8 Hadamard matrix, each damped by a
// one-pole low pass whose gain gives a 60 dB decay of 0.2 .. 10 s (p1); p2
// is the level fed in. Works in 64-sample blocks; buffers of other lengths
// pass untouched. Every buffer lies inside the object.
class EfxReverb : public EfxBase {
public:
    static constexpr int kBlock = 64;
    static constexpr int kLines = 8;
    static constexpr int kTaps = 10;
    static constexpr int kRingLength = 65536;
    static constexpr int kPrimeTableSize = 7600;

    EfxReverb();

    void SetEnabled(bool on) override;
    void Reset() override;
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override;
    bool HasTail() const override { return true; }
    void SetParameters(float p1, float p2, float p3) override;

    int64_t GetTailLength() const { return m_tailLength; }
    int64_t GetTailCountdown() const { return m_tailCountdown; }
    // The loop delay of a network line (its prime).
    int32_t GetLineDelay(int line) const { return m_taps[line + 2].length + kBlock; }

private:
    struct Tap {
        int32_t writePosition;
        int32_t length;
        int32_t out[kBlock];
    };
    struct LineFilter {
        int32_t a;
        int32_t b;
        int64_t accumulator;
        int32_t out[kBlock];
    };
    struct OutputState {
        int32_t previous = 0; // the last tap sum
        int64_t carry = 0; // the fraction carried into the next sample
    };

    void Configure(float mix, float time, float size, float frequency, float predelay);
    void TapStep(Tap& tap, const int32_t* in);
    void BlockStep(int32_t* left, int32_t* right);
    void OutputFilter(const int32_t* x, const int32_t* const* lines, OutputState& state, int32_t* out);

    float m_sampleRate = 44100.0f;
    int32_t m_directGain = 0;
    int32_t m_outputGain = 0;
    int32_t m_outputTilt = 0;
    OutputState m_outputLeft;
    OutputState m_outputRight;
    int32_t m_lineInputs[kLines][kBlock];
    Tap m_taps[kTaps];
    int32_t m_ring[kRingLength];
    LineFilter m_filters[kLines];
    uint8_t m_primes[kPrimeTableSize];
    int64_t m_tailLength = 0;
    int64_t m_tailCountdown = 0;
    GainSmoother m_wet;
    int32_t m_workLeft[kBlock];
    int32_t m_workRight[kBlock];
};

} // namespace zo::kesk
