#pragma once

#include "core/effects/EfxBase.h"

namespace zo::kesk {

// Tempo-synced ducking (type 17): each period (1/4 .. 1/64 bar from p1)
// starts at a floor gain, holds, rises linearly back to full level and falls
// over its last 256 samples; p2 is the depth. No fade on a switch.
class EfxPump : public EfxBase {
public:
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override;
    void SetParameters(float p1, float p2, float p3) override;

    int64_t GetPeriod() const { return m_period; }
    int64_t GetHoldLength() const { return m_holdLength; }
    int64_t GetRiseLength() const { return m_riseLength; }
    int32_t GetFloor() const { return m_floor; }
    // Q15 gain at k samples into a period.
    int32_t GainAt(int64_t k) const;

private:
    int64_t m_period = 0;
    int64_t m_rampLength = 0;
    int64_t m_holdLength = 0;
    int64_t m_riseLength = 1;
    int32_t m_floor = 0;
};

} // namespace zo::kesk
