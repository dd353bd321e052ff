#pragma once

namespace zo::vekit {

// Drives an item animation's progress in place of the clock.
class IUIAnimationDelegate {
public:
    virtual ~IUIAnimationDelegate() = default;

    // Called every frame with progress 1; may change the progress. True
    // finishes the animation at its targets now.
    virtual bool animationStep(int tag, float& progress)
    {
        (void)tag;
        (void)progress;
        return true;
    }

    // Called when the progress reached 1. True keeps the animation running.
    virtual bool animationReachedEnd(int tag, float progress)
    {
        (void)tag;
        (void)progress;
        return false;
    }
};

} // namespace zo::vekit
