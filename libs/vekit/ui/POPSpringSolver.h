#pragma once

namespace zo::vekit::POP {

// Position and velocity of up to four components.
struct SpringState {
    double x[4] = { 0, 0, 0, 0 };
    double v[4] = { 0, 0, 0, 0 };
};

// A damped spring integrated with fourth-order Runge-Kutta in fixed steps of
// 1 ms; time left over from one advance carries into the next.
class SpringSolver {
public:
    // The integration step in seconds (the single-precision value of 0.001).
    static constexpr double kStep = static_cast<double>(0.001f);

    SpringSolver(double tension, double friction, double mass);

    void setConstants(double tension, double friction, double mass);
    // Forgets the stored state and the leftover time.
    void reset();

    // Advances state by dt seconds and returns the number of 1 ms steps run.
    // A dt over 30 s resets the solver and leaves state unchanged.
    int advance(SpringState& state, double dt);

    double leftoverTime() const { return m_leftover; }
    bool isStarted() const { return m_started; }
    double tension() const { return m_k; }
    double friction() const { return m_b; }
    double mass() const { return m_m; }

private:
    void integrate(SpringState& state, double h) const;

    double m_k;
    double m_b;
    double m_m;
    double m_leftover = 0.0;
    bool m_started = false;
    SpringState m_last;
};

} // namespace zo::vekit::POP
