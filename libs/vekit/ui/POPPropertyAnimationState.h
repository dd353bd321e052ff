#pragma once

#include <cstdint>
#include <memory>

#include "vekit/ui/POPVector.h"

namespace zo::vekit::POP {

// What the spring and decay models share: the animated value with its
// history (previous and previous2 are the values of the last two steps) and
// the threshold that decides when the motion counts as settled.
class POPPropertyAnimationState {
public:
    POPPropertyAnimationState() = default;

    // from = current = {v}; previous = previous2 = {0}.
    virtual void setFromValue(double v);
    // The dynamics threshold is the threshold input, or 1 when that is 0.
    virtual void updateThreshold();
    virtual ~POPPropertyAnimationState() = default;

    // Empties every value vector.
    void clearVectors();

    float thresholdInput = 0.0f;
    uint32_t valueCount = 1;
    std::shared_ptr<Vector> from;
    std::shared_ptr<Vector> to;
    std::shared_ptr<Vector> current;
    std::shared_ptr<Vector> previous;
    std::shared_ptr<Vector> previous2;
    std::shared_ptr<Vector> velocity;
    float dynamicsThreshold = 1.0f;
};

} // namespace zo::vekit::POP
