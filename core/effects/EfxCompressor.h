#pragma once

#include "core/effects/EfxBase.h"

namespace zo::kesk {

// A feed-forward compressor in the decibel domain (type 16): peak detector on
// the mono sum (attack 88, release 6615 samples), ratio 2:1 .. 16:1 or
// 65536:1 from p1, threshold 0 .. -40 dB from p2, and make-up gain so that a
// full-scale signal keeps its level. Levels are int32 with 2^25 per dB.
class EfxCompressor : public EfxBase {
public:
    void SetEnabled(bool on) override;
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override;
    void SetParameters(float p1, float p2, float p3) override;

    int32_t GetThreshold() const { return m_threshold; }
    int32_t GetMakeUp() const { return m_makeUp; }
    int32_t GetRatioShift() const { return m_ratioShift; }

private:
    void StartAttack(int32_t level);

    int32_t m_threshold = 0;
    int32_t m_makeUp = 0;
    int32_t m_ratioShift = 4;
    int32_t m_envelope = 0;
    int32_t m_peak = 0;
    int64_t m_attackLength = 88;
    int64_t m_releaseLength = 6615;
    int32_t m_slope = 0;
    int64_t m_attackCountdown = 0;
    int64_t m_releaseCountdown = 0;
};

} // namespace zo::kesk
