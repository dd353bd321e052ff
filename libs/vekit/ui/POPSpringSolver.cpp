/*
 * Integrates a damped spring pulling towards 0, in fixed steps so that the result depends little
 * on the frame rate. The caller owns the state and passes it to each advance; the solver keeps the
 * constants and the time not yet integrated. That remainder is also used to blend the last two
 * steps into the returned state.
 */
#include "vekit/ui/POPSpringSolver.h"

namespace zo::vekit::POP {

SpringSolver::SpringSolver(double tension, double friction, double mass)
    : m_k(tension)
    , m_b(friction)
    , m_m(mass)
{
}

void SpringSolver::setConstants(double tension, double friction, double mass)
{
    m_k = tension;
    m_b = friction;
    m_m = mass;
}

void SpringSolver::reset()
{
    m_leftover = 0.0;
    m_last = SpringState();
}

int SpringSolver::advance(SpringState& state, double dt)
{
    m_started = true;
    // Catching up on such a long gap would take over 30000 steps, so the time is dropped instead.
    if (dt > 30.0) {
        reset();
        return 0;
    }
    m_leftover += dt;
    SpringState prev = state;
    SpringState cur = state;
    int steps = 0;
    while (m_leftover >= kStep) {
        prev = cur;
        integrate(cur, kStep);
        m_leftover -= kStep;
        ++steps;
    }
    // Fraction of a step left over, from 0 to below 1. A first dt of 0.0165 runs 16 steps and
    // leaves about half a step, giving the midpoint of steps 15 and 16. When no step ran, prev
    // equals cur and the state stays as it was.
    const double alpha = m_leftover / kStep;
    for (int i = 0; i < 4; ++i) {
        state.x[i] = prev.x[i] * (1.0 - alpha) + cur.x[i] * alpha;
        state.v[i] = prev.v[i] * (1.0 - alpha) + cur.v[i] * alpha;
    }
    m_last = state;
    return steps;
}

void SpringSolver::integrate(SpringState& s, double h) const
{
    // The mass divides both constants, so it must not be 0.
    const double k = m_k / m_m;
    const double b = m_b / m_m;
    auto accel = [k, b](double x, double v) { return -k * x - b * v; };
    for (int i = 0; i < 4; ++i) {
        const double x = s.x[i];
        const double v = s.v[i];
        const double k1x = v;
        const double k1v = accel(x, v);
        const double k2x = v + k1v * h / 2;
        const double k2v = accel(x + k1x * h / 2, v + k1v * h / 2);
        const double k3x = v + k2v * h / 2;
        const double k3v = accel(x + k2x * h / 2, v + k2v * h / 2);
        const double k4x = v + k3v * h;
        const double k4v = accel(x + k3x * h, v + k3v * h);
        s.x[i] = x + h * (k1x + 2 * k2x + 2 * k3x + k4x) / 6;
        s.v[i] = v + h * (k1v + 2 * k2v + 2 * k3v + k4v) / 6;
    }
}

} // namespace zo::vekit::POP
