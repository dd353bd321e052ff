/*
 * Turns pushed platter movement or an input rate into one smoothed rate per block; Push moves the
 * target and Step chases it.
 */
#include "core/audio/sampler/ScratchFollower.h"

#include <algorithm>
#include <cmath>

namespace zo::kesk {

// Members are built in declaration order, so dt must stay ahead of those computed from it, and k2
// ahead of velocityLimit.
ScratchFollower::ScratchFollower()
    : dt(static_cast<float>(kBlock) / kSampleRate)
    , k1(dt / 0.06f)
    , slewStep(dt * 11.0f)
    , k2(0.0015f / dt)
    , w(dt * 6.283f * 10.0f)
    , velocityLimit(12.0f / k2)
{
}

void ScratchFollower::SetMode(int32_t newMode)
{
    if (newMode != 0 && mode == 0) {
        position = velocity = 0.0f;
        // Seeds the spring from the present rate, as its output is springVelocity x k2.
        springVelocity = output / k2;
    }
    mode = newMode;
}

void ScratchFollower::Push(bool limit, float x)
{
    target += x * 8192.0f;
    velocity = (target - position) * k1;
    if (limit)
        velocity = std::clamp(velocity, -velocityLimit, velocityLimit);
}

// Audio thread.
float ScratchFollower::Step(float input)
{
    position += velocity;
    // Position has passed the target, so it stops there.
    if ((position - target) * velocity > 0.0f) {
        position = target;
        velocity = 0.0f;
    }
    if (mode == 1 || mode == 2) {
        springVelocity += w * ((position - springPosition) * w - 1.34f * springVelocity);
        springPosition += springVelocity;
        if (std::fabs(springVelocity) < 1e-12f)
            springVelocity = 0.0f;
        if (std::fabs(springPosition) < 1e-12f)
            springPosition = 0.0f;
        output = springVelocity * k2;
        if (mode == 2)
            output += input;
        return output;
    }
    if (snap) {
        output = input;
        snap = false;
    } else {
        // Limits the change per block to about 0.032: going from 0 to 1 takes 32 blocks.
        output += std::clamp(input - output, -slewStep, slewStep);
    }
    return output;
}

} // namespace zo::kesk
