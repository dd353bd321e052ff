#pragma once

#include <cstdint>

namespace ZO::PADO2 {

// The calibration and last reading of one analog control. Raw readings are
// 12-bit (0..4095); the value is 0..1, 0.5 in the detent of a centred control.
struct PotiData {
    static constexpr int32_t kDefaultLow = 16;
    static constexpr int32_t kDefaultHigh = 4080;
    static constexpr int32_t kDefaultCentre = 2048;
    static constexpr int32_t kNoValue = -999;

    int32_t low = kDefaultLow;
    int32_t high = kDefaultHigh;
    int32_t centre = kDefaultCentre;
    bool unipolar = false;
    int32_t lastValue = kNoValue;
    float value = 0.5f;
    bool inCentre = false;

    // Back to the uncalibrated state; the unipolar flag stays.
    void reset();
    // True when the reading changed the value.
    bool update(int32_t raw);
};

} // namespace ZO::PADO2
