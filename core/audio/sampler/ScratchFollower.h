#pragma once

#include <cstdint>

namespace zo::kesk {

// The platter model of a scratching voice, stepped once per 128-frame block
// at 44100 Hz: it follows the touched platter's movement (pushed in source
// frames / 44100 / 12) with a damped spring, or slews its output towards an
// input rate when the platter is let go. Rates are source frames per output
// frame.
class ScratchFollower {
public:
    ScratchFollower();

    // 0 slew, 1 spring, 2 spring added to the input.
    void SetMode(int32_t newMode);
    void Push(bool limit, float x);
    float Step(float input);

    static constexpr int32_t kBlock = 128;
    static constexpr float kSampleRate = 44100.0f;

    float dt;
    float k1;
    float slewStep;
    float k2;
    float w;
    float velocityLimit;
    int32_t mode = 0;
    bool snap = false;
    float position = 0.0f;
    float target = 0.0f;
    float velocity = 0.0f;
    float springPosition = 0.0f;
    float springVelocity = 0.0f;
    float output = 0.0f;
};

} // namespace zo::kesk
