/*
 * Turns bounciness and speed into spring constants and moves a value towards its target with them.
 * Setters recompute the constants and hand them to the solver, which keeps its leftover time. Each
 * advance converts the value to a displacement from the target, lets the solver move that, and
 * converts it back. The history vectors then decide whether the motion has settled.
 */
#include "vekit/ui/POPSpringAnimationState.h"

#include <algorithm>
#include <cmath>

namespace zo::vekit::POP {

namespace {

double normalize(double value, double start, double end)
{
    return (value - start) / (end - start);
}
double project(double n, double start, double end)
{
    return start + n * (end - start);
}

// Friction that gives no overshoot for a tension, fitted piecewise.
double frictionWithoutBounce(double t)
{
    if (t <= 18.0) {
        return 0.0007 * t * t * t - 0.031 * t * t + 0.64 * t + 1.28;
    }
    if (t <= 44.0) {
        return 0.000044 * t * t * t - 0.006 * t * t + 0.36 * t + 2.0;
    }
    return 0.00000045 * t * t * t - 0.000332 * t * t + 0.1078 * t + 5.84;
}

} // namespace

TensionFriction springParametersToTensionFriction(double bounciness, double speed)
{
    const double k17 = static_cast<double>(1.7f);
    const double k08 = static_cast<double>(0.8f);
    const double k001 = static_cast<double>(0.01f);

    // Bounciness 0 to 34 maps to 0 to 0.8, and speed 0 to 34 maps to 0.5 to 200; neither is
    // clamped. Bounciness 10 and speed 7 give b of about 0.235 and t of about 41.6, which end as
    // tension 235.9 and friction 18.1.
    const double b = project(normalize(bounciness / k17, 0.0, 20.0), 0.0, k08);
    const double t = static_cast<float>(project(normalize(speed / k17, 0.0, 20.0), 0.5, 200.0));
    const double f0 = frictionWithoutBounce(t);
    // Eases out from 0 to 1 as b goes from 0 to 1, so the friction blends from the no-bounce value
    // f0 down to almost none.
    const double q = 2.0 * b - b * b;
    const double f = static_cast<float>(k001 * q + (1.0 - q) * f0);

    TensionFriction result;
    result.tension = static_cast<float>((t - 30.0) / 50.0 * 181.0 + 194.0);
    result.friction = static_cast<float>((f - 8.0) * 0.5 * 6.0 + 25.0);
    result.mass = 1.0;
    return result;
}

POPSpringAnimationState::POPSpringAnimationState()
{
    const TensionFriction tf = springParametersToTensionFriction(m_bounciness, m_speed);
    m_tension = tf.tension;
    m_friction = tf.friction;
    m_mass = tf.mass;
    // The solver is created here because recompute needs an existing one.
    m_solver = std::make_unique<SpringSolver>(m_tension, m_friction, m_mass);
}

void POPSpringAnimationState::recompute()
{
    const TensionFriction tf = springParametersToTensionFriction(m_bounciness, m_speed);
    m_tension = tf.tension;
    m_friction = tf.friction;
    m_mass = tf.mass;
    m_solver->setConstants(m_tension, m_friction, m_mass);
}

void POPSpringAnimationState::configureForAnimation()
{
    clearVectors();
    m_solver->setConstants(m_tension, m_friction, m_mass);
    // Drops time left over from an earlier run, so that a reused state starts its first step
    // afresh.
    m_solver->reset();
    setFromValue(0.0);
    to = std::make_shared<Vector>(Vector { 100.0f });
    velocity = std::make_shared<Vector>(Vector { 20.0f });
    setBounciness(10.0);
    setSpeed(7.0);
}

void POPSpringAnimationState::setBounciness(double bounciness)
{
    m_bounciness = bounciness;
    recompute();
}

void POPSpringAnimationState::setSpeed(double speed)
{
    m_speed = speed;
    recompute();
}

void POPSpringAnimationState::setVelocity(float v)
{
    velocity = std::make_shared<Vector>(Vector { v });
}

bool POPSpringAnimationState::advance(double dt)
{
    if (!to || !current || !velocity || !previous) {
        return true;
    }
    // Capped at 4, the number of components a SpringState holds.
    const uint32_t n = std::min<uint32_t>({ valueCount, to->count(), current->count(), velocity->count(), 4u });
    SpringState state;
    for (uint32_t i = 0; i < n; ++i) {
        // The solver's spring rests at 0, so position is measured from the target and velocity
        // changes sign: value 0, target 100 and velocity 20 become x = 100 and v = -20.
        state.x[i] = (*to)[i] - (*current)[i];
        state.v[i] = -(*velocity)[i];
    }
    m_solver->advance(state, dt);

    previous2 = previous;
    previous = std::make_shared<Vector>(*current);
    Vector next(*current);
    Vector nextVelocity(*velocity);
    for (uint32_t i = 0; i < n; ++i) {
        next[i] = static_cast<float>((*to)[i] - state.x[i]);
        nextVelocity[i] = static_cast<float>(-state.v[i]);
    }
    current = std::make_shared<Vector>(next);
    velocity = std::make_shared<Vector>(nextVelocity);

    if (n == 0 || !previous2 || previous2->count() == 0) {
        return false;
    }
    // Compares the first component at the start of this step and of the step before, not the new
    // value. With threshold 1 the limit is 0.2: 99.85 followed by 99.9 counts as settled for
    // target 100.
    const float limit = dynamicsThreshold / 5.0f;
    return std::fabs((*to)[0] - (*previous)[0]) < limit && std::fabs((*previous2)[0] - (*previous)[0]) < limit;
}

} // namespace zo::vekit::POP
