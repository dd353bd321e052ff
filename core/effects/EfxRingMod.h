#pragma once

#include "core/effects/EfxBase.h"

namespace zo::kesk {

// A vibrato-style modulated delay (type 19): the signal is read about half a
// buffer late, swung by up to 128 samples (p2) by a sine of p1 x 20000 Hz,
// which gives ring-modulation-like sidebands at high rates. Buffers above
// 2048 frames pass unprocessed. No fade on a switch.
class EfxRingMod : public EfxBase {
public:
    static constexpr int64_t kMaxFrames = 2048;

    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override;
    void SetParameters(float p1, float p2, float p3) override;

private:
    // The previous and the current buffer of each channel.
    int32_t m_historyLeft[2 * kMaxFrames] = {};
    int32_t m_historyRight[2 * kMaxFrames] = {};
    int64_t m_phase = 0;
    float m_rate = 0.0f;
    float m_depth = 0.0f;
};

} // namespace zo::kesk
