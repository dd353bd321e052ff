#pragma once

namespace zo::vekit {

// The scrolling base of the table and the panels' scrolling pages: momentum
// state and the three operations every scroller overrides. Velocities are
// points per second, positive moving the content up (towards later rows).
template <typename Base> class UIScrollerBehavior : public Base {
public:
    UIScrollerBehavior() = default;
    ~UIScrollerBehavior() override = default;

    virtual void stopScrolling() { m_velocity = 0; }
    virtual void updateScrolling() { }
    // Pulls an overshoot back by factor of itself.
    virtual void clampScrollOffset(float) { }

    float velocity() const { return m_velocity; }

protected:
    float m_velocity = 0;
    float m_maxVelocity = 40000;
    // Momentum runs while the velocity's magnitude exceeds this.
    float m_momentumThreshold = 20;
    // Seconds; each step multiplies the velocity by decay / (dt + decay).
    float m_decayTime = 0.22f;
    // Seconds of the last momentum step; 0 = momentum clock not running.
    double m_lastMomentumStep = 0;
    // An overshoot up to this many points is left alone.
    float m_edgeTolerance = 1;
    // Used by the scrolling pages' own touch handling.
    float m_dragThreshold = 12;
};

} // namespace zo::vekit
