#pragma once

#include <memory>

#include "vekit/base/Size.h"
#include "vekit/base/UIPoint.h"

namespace zo::vekit {

class IUIAnimationDelegate;

namespace POP {
class POPSpringAnimationState;
class POPDecayAnimationState;
} // namespace POP

// One running animation of an item: either its frame (centre and size) or
// its alpha. Durations are seconds; times come from UIAnimationClock.
//
// Easings: 0 linear, 1-3 curves, 4 spring, 5 linear then decay; any other
// value is linear.
class UIAnimation {
public:
    enum Flags {
        kCenter = 1,
        kSize = 2,
        kAlpha = 4,
    };

    enum Easing {
        kLinear = 0,
        kEaseIn = 1,
        kEaseOut = 2,
        kEaseInOut = 3,
        kSpring = 4,
        kDecay = 5,
    };

    // What one step computes; only the fields of the set flags are written.
    struct Values {
        UIPoint center;
        Size<float> size;
        float alpha = 0.0f;
    };

    UIAnimation();
    ~UIAnimation();
    UIAnimation(const UIAnimation&) = delete;
    UIAnimation& operator=(const UIAnimation&) = delete;

    // The eased value of progress p for the curves 0-3 (and linear for any
    // other value). Easings 1 and 2 jump at their break points by design.
    static float ease(int easing, float p);

    // Stores the easing; 4 creates a configured spring and 5 a decay state
    // when none exists yet (the decay reads the duration, so set it first).
    void setEasing(int easing);
    int easing() const { return m_easing; }

    void setDuration(float seconds) { m_duration = seconds; }
    float duration() const { return m_duration; }

    // While retargetable: a new target centre (a spring starts over from the
    // current centre) and a new target size.
    void retargetCenter(const UIPoint& center);
    void retargetSize(const Size<float>& size);
    void addDelay(const float& seconds) { startTime += seconds; }
    // Start = now.
    void restart();
    // Writes the target values of the set flags.
    void getFinalValues(Values& out) const;
    // Computes the values of one frame; true when the animation finished.
    bool step(Values& out);

    void setSpringBounciness(float bounciness);
    void setSpringSpeed(float speed);
    void setSpringVelocity(float velocity);
    void setDecayDeceleration(float deceleration);

    UIPoint fromCenter;
    UIPoint toCenter;
    UIPoint currentCenter;
    Size<float> fromSize;
    Size<float> toSize;
    float fromAlpha = 0.0f;
    float toAlpha = 0.0f;
    double startTime;
    int flags = 0;
    bool finished = false;
    int tag = 0;
    bool retargetable = true;
    IUIAnimationDelegate* delegate = nullptr;

    POP::POPSpringAnimationState* springState() const { return m_spring.get(); }
    POP::POPDecayAnimationState* decayState() const { return m_decay.get(); }

private:
    void writeTargets(Values& out) const;
    void resetSpring();

    float m_duration = 0.5f;
    int m_easing = kEaseInOut;
    std::unique_ptr<POP::POPSpringAnimationState> m_spring;
    std::unique_ptr<POP::POPDecayAnimationState> m_decay;
};

} // namespace zo::vekit
