#pragma once

#include <cstdint>

#include "core/effects/EfxBase.h"

namespace zo::kesk {

// Constant stereo balance (type 15): p1 the position (0 left only, 0.5
// centre, 1 right only), p2 the depth. Gains are Q15 and glide linearly over
// one buffer. A p1 outside 0..1 leaves the targets unchanged.
class EfxPan : public EfxBase {
public:
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override;
    void SetParameters(float p1, float p2, float p3) override;

    int16_t GetTargetLeft() const { return m_targetLeft; }
    int16_t GetTargetRight() const { return m_targetRight; }

private:
    int16_t m_currentLeft = 32767;
    int16_t m_currentRight = 32767;
    int16_t m_targetLeft = 32767;
    int16_t m_targetRight = 32767;
};

} // namespace zo::kesk
