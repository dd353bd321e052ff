#pragma once

#include "vekit/base/Size.h"
#include "vekit/base/UIPoint.h"

namespace zo::vekit {

// A request for an item animation. A negative solver value keeps the
// solver's default.
struct UIAnimationParams {
    UIPoint targetCenter;
    Size<float> targetSize;
    float targetAlpha = 1.0f;
    float bounciness = -1.0f;
    float speed = -1.0f;
    // Units per second on the spring's 0..100 scale.
    float velocity = -1.0f;
    float deceleration = -1.0f;
    int easing = 0;
    // Seconds.
    double duration = 0.25;
    bool removeWhenDone = false;
    int tag = 0;
};

} // namespace zo::vekit
