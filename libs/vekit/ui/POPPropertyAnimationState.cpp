/*
 * Fills and empties the shared value vectors; setFromValue gives current its own copy of from, so
 * changing one leaves the other alone.
 */
#include "vekit/ui/POPPropertyAnimationState.h"

namespace zo::vekit::POP {

void POPPropertyAnimationState::setFromValue(double v)
{
    from = std::make_shared<Vector>(Vector { static_cast<float>(v) });
    current = std::make_shared<Vector>(*from);
    previous = std::make_shared<Vector>(Vector { 0.0f });
    previous2 = std::make_shared<Vector>(Vector { 0.0f });
}

void POPPropertyAnimationState::updateThreshold()
{
    // With a threshold of 0 the decay model would never come to rest, as its test uses >=.
    dynamicsThreshold = thresholdInput == 0.0f ? 1.0f : thresholdInput;
}

void POPPropertyAnimationState::clearVectors()
{
    from.reset();
    to.reset();
    current.reset();
    previous.reset();
    previous2.reset();
    velocity.reset();
}

} // namespace zo::vekit::POP
