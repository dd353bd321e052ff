#pragma once

#include "vekit/ui/POPPropertyAnimationState.h"

namespace zo::vekit::POP {

// A value that keeps moving with an exponentially falling velocity.
class POPDecayAnimationState : public POPPropertyAnimationState {
public:
    POPDecayAnimationState() = default;

    // The set-up for an item animation: the value starts at 100 (the
    // animation's target) and keeps the speed of the linear phase before it,
    // 100 / duration units per second.
    void configureForAnimation(double duration);

    // Clamped below at 0; 1 or more becomes 0.999.
    void setDeceleration(double deceleration);
    double deceleration() const { return m_deceleration; }

    void setVelocity(float velocity);

    // One step of dt seconds. Returns true when every velocity component has
    // fallen below 5 x the threshold.
    bool advance(double dt);
    bool isAtRest() const;

    double duration = 0.0;

private:
    double m_deceleration = static_cast<double>(0.998f);
};

} // namespace zo::vekit::POP
