#pragma once

#include "core/effects/EfxBase.h"

namespace zo::kesk {

// A look-ahead peak limiter in floating point (type 24): lowers the signal by
// about 6 dB (x 0.50118) and smoothly, 32 samples ahead, wherever the lowered
// signal would exceed full scale. It has no parameters, processes every
// buffer whether on or off, and delays its track by 31 samples.
class EfxLimiter : public EfxBase {
public:
    static constexpr int kWindow = 32;
    static constexpr float kInputGain = 0.50118f;

    EfxLimiter();

    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override;
    void SetParameters(float, float, float) override { }

    float GetLastGain() const { return m_lastGain; }

private:
    // Added to every peak and to the envelope's sum, so that silence divides
    // by no zero.
    static constexpr float kPeakFloor = 1e-18f;

    float released(float envelope) const;
    float envelopeSum() const;
    bool isSettled() const;
    void passSilence(int64_t frames);

    float m_threshold = 1.0f;
    float m_releaseCoefficient;
    float m_left[kWindow] = {};
    float m_right[kWindow] = {};
    float m_peaks[kWindow] = {};
    float m_envelope[kWindow] = {};
    float m_window[kWindow];
    int32_t m_write = 0;
    int32_t m_previous = kWindow - 1;
    int32_t m_next = 1;
    bool m_maximumValid = false;
    float m_maximum = 0.0f;
    int32_t m_maximumIndex = 1;
    float m_lastGain = 1.0f;
};

} // namespace zo::kesk
