#pragma once

#include "core/dsp/DspPrimitives.h"
#include "core/dsp/GainSmoother.h"
#include "core/dsp/SynthLfo.h"
#include "core/effects/EffectMath.h"
#include "core/effects/EfxBase.h"
#include "core/effects/EfxFlangerTap.h"

namespace zo::kesk {

// A tempo-synced flanger (type 23): a 16 .. 88-sample delay swept by a
// triangle LFO of 1/16 bar to 16 bars (p1), a feedback comb, a 150 Hz high
// pass on the wet signal; p2 sets wet (0.75 p2) and dry (1 - p2).
class EfxFlangerLFO : public EfxBase {
public:
    static constexpr int kRateCount = 11;

    EfxFlangerLFO();

    void SetEnabled(bool on) override;
    void Reset() override;
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override;
    void SetBeatGrid(int64_t origin, double samplesPerBar) override;
    void SetParameters(float p1, float p2, float p3) override;

    int64_t GetLfoPeriod() const { return m_lfo.period; }
    // Delay in samples for the LFO's current value.
    float GetCurrentDelay() const;

private:
    void UpdatePeriod();
    void RestartTaps();

    SynthLfo m_lfo;
    int32_t m_rateIndex = 5;
    EfxFlangerTap m_taps[2];
    int32_t m_wetLeft[kEffectMaxFrames];
    int32_t m_wetRight[kEffectMaxFrames];
    BiquadCoeffs m_highPass;
    BiquadState m_stateLeft;
    BiquadState m_stateRight;
    GainSmoother m_dry;
    GainSmoother m_wet;
    // False while the taps stand still (off and silent): their history and
    // ring then hold audio of long ago, or none.
    bool m_tapsRunning = false;
    // Samples of input the taps took since they started again.
    int64_t m_inputTaken = 0;
};

} // namespace zo::kesk
