#pragma once

#include <memory>

#include "core/dsp/DspPrimitives.h"
#include "core/dsp/GainSmoother.h"
#include "core/effects/EffectMath.h"
#include "core/effects/EfxBase.h"

namespace zo::kesk {

// A stereo feedback echo (type 22) of 3/16 bar (a dotted eighth), with a
// 100 Hz high pass in the feedback path. p1 the feedback (about 0.1 .. 0.8),
// p2 the wet level. The echoes ring on for 20 s after a switch-off, then
// fade; each switch-on clears them.
class EfxFixedDelay : public EfxBase {
public:
    static constexpr int64_t kLineLength = 65536;
    static constexpr int64_t kTailSamples = 882000; // 20 s

    EfxFixedDelay();

    void SetEnabled(bool on) override;
    void Reset() override;
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override;
    void SetBeatGrid(int64_t origin, double samplesPerBar) override;
    bool HasTail() const override { return true; }
    void SetParameters(float p1, float p2, float p3) override;

    int64_t GetDelayLength() const { return m_delayLength; }
    int64_t GetTailCountdown() const { return m_tailCountdown; }
    int32_t GetFeedback() const { return m_feedback; }

private:
    void UpdateDelayLength();
    // Reads one channel's delay line into work (as wet, and scaled by the
    // feedback for the way back).
    void ReadLine(const int32_t* line, int32_t* work, int32_t* wet, int n);
    // Adds the input to the filtered feedback in work and writes it to the line.
    void WriteLine(int32_t* line, const int32_t* input, int32_t* work, int n);

    std::unique_ptr<int32_t[]> m_lineLeft;
    std::unique_ptr<int32_t[]> m_lineRight;
    int32_t m_workLeft[kEffectMaxFrames];
    int32_t m_workRight[kEffectMaxFrames];
    int32_t m_wetLeft[kEffectMaxFrames];
    int32_t m_wetRight[kEffectMaxFrames];
    int64_t m_writePosition = 0;
    int64_t m_readPosition = 0;
    int64_t m_delayLength = kLineLength;
    int32_t m_feedback = 0x3fff;
    int32_t m_inputGain = 0;
    int32_t m_previousInputGain = 0;
    int64_t m_tailCountdown = 0;
    BiquadCoeffs m_highPass;
    BiquadState m_stateLeft;
    BiquadState m_stateRight;
    GainSmoother m_wet;
};

} // namespace zo::kesk
