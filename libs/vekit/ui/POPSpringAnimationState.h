#pragma once

#include <memory>

#include "vekit/ui/POPPropertyAnimationState.h"
#include "vekit/ui/POPSpringSolver.h"

namespace zo::vekit::POP {

struct TensionFriction {
    double tension;
    double friction;
    double mass;
};

// Turns the designer-facing bounciness and speed into spring constants
// (tension and friction per unit mass, mass 1), in single precision.
TensionFriction springParametersToTensionFriction(double bounciness, double speed);

// A spring that moves a value from 0 (the animation's start) towards 100
// (its target); the item animation divides by 100.
class POPSpringAnimationState : public POPPropertyAnimationState {
public:
    POPSpringAnimationState();

    // The set-up for an item animation: value 0 moving towards 100 at
    // 20 units per second, bounciness 10 and speed 7.
    void configureForAnimation();

    void setBounciness(double bounciness);
    void setSpeed(double speed);
    // Units per second on the 0..100 scale.
    void setVelocity(float velocity);

    // One step of dt seconds. Returns true once the spring has settled:
    // the last two values lie within threshold / 5 of each other and of the
    // target.
    bool advance(double dt);

    double bounciness() const { return m_bounciness; }
    double speed() const { return m_speed; }
    double tension() const { return m_tension; }
    double friction() const { return m_friction; }
    double mass() const { return m_mass; }
    const SpringSolver& solver() const { return *m_solver; }

private:
    void recompute();

    std::unique_ptr<SpringSolver> m_solver;
    double m_speed = 12.0;
    double m_bounciness = 4.0;
    double m_tension = 0.0;
    double m_friction = 0.0;
    double m_mass = 1.0;
};

} // namespace zo::vekit::POP
