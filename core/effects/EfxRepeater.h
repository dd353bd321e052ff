#pragma once

#include <memory>

#include "core/effects/EfxBase.h"

namespace zo::kesk {

// The glitchy repeater (type 9): time is divided into periods of 2 to 4
// slices (p2) of 1/4 .. 1/64 bar (p1), counted from engine sample 0; the
// first slice of each period passes and is recorded, the others replay it.
class EfxRepeater : public EfxBase {
public:
    static constexpr int64_t kMaxSlice = 66150; // samples, 1.5 s

    EfxRepeater();

    void SetEnabled(bool on) override;
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override;
    void SetParameters(float p1, float p2, float p3) override;

    int64_t GetSliceLength() const { return m_sliceLength; }
    int32_t GetRepeats() const { return m_repeats; }

private:
    int64_t m_sliceLength = 1;
    int32_t m_repeats = 1;
    int64_t m_filled = 0;
    std::unique_ptr<int32_t[]> m_recordLeft;
    std::unique_ptr<int32_t[]> m_recordRight;
};

} // namespace zo::kesk
