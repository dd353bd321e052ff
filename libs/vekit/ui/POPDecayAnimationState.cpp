/*
 * Moves a value by a velocity that shrinks by a constant factor per millisecond, until the
 * velocity is small. The set-up fills value and velocity, then each advance replaces both with new
 * vectors and reports whether the motion is at rest. Set-up also restores the default deceleration
 * and velocity, so the setters have to be called after it.
 */
#include "vekit/ui/POPDecayAnimationState.h"

#include <cmath>

namespace zo::vekit::POP {

void POPDecayAnimationState::configureForAnimation(double animationDuration)
{
    m_deceleration = static_cast<double>(0.998f);
    valueCount = 1;
    thresholdInput = 1.0f;
    updateThreshold();
    // Has to come before velocity and start value are set, since it drops both.
    clearVectors();
    const float speed = animationDuration > 0.0 ? static_cast<float>(100.0 / animationDuration) : 0.0f;
    velocity = std::make_shared<Vector>(Vector { speed });
    setFromValue(100.0);
}

void POPDecayAnimationState::setDeceleration(double d)
{
    if (d < 0.0) {
        d = 0.0;
    }
    // The factor must stay below 1 because advance divides by 1 - m_deceleration.
    if (d >= 1.0) {
        d = 0.999;
    }
    m_deceleration = d;
}

void POPDecayAnimationState::setVelocity(float v)
{
    velocity = std::make_shared<Vector>(Vector { v });
}

bool POPDecayAnimationState::advance(double dt)
{
    if (!velocity || !current) {
        return true;
    }
    const float kv = std::pow(static_cast<float>(m_deceleration), static_cast<float>(dt * 1000.0));
    // Sum of the per-millisecond factors over dt, as a geometric series. At 0.998 and dt = 0.016,
    // kv is about 0.968 and kx about 15.7, so 200 units per second moves the value by about 3.15.
    const double kx = m_deceleration * (1.0 - kv) / (1.0 - m_deceleration);
    Vector nextValue(*current);
    Vector nextVelocity(*velocity);
    const uint32_t n = std::min(current->count(), velocity->count());
    for (uint32_t i = 0; i < n; ++i) {
        const double u = nextVelocity[i] / 1000.0;
        nextVelocity[i] = static_cast<float>(u * kv * 1000.0);
        nextValue[i] = static_cast<float>(nextValue[i] + u * kx);
    }
    previous2 = previous;
    previous = current;
    current = std::make_shared<Vector>(nextValue);
    velocity = std::make_shared<Vector>(nextVelocity);
    return isAtRest();
}

bool POPDecayAnimationState::isAtRest() const
{
    if (!velocity) {
        return true;
    }
    for (uint32_t i = 0; i < velocity->count(); ++i) {
        if (std::fabs((*velocity)[i]) >= 5.0f * dynamicsThreshold) {
            return false;
        }
    }
    return true;
}

} // namespace zo::vekit::POP
