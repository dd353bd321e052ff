#pragma once

namespace zo::kesk {

// The main view controller as the application's life cycle drives it.
class IShellViewController {
public:
    virtual ~IShellViewController() = default;
    virtual void activateGlRendering() = 0;
    virtual void deactivateGlRendering() = 0;
    // The upload's hand-over to the background (a recording queued for
    // upload whose upload has not started).
    virtual void startUploadTransitionTimer() = 0;
    virtual void cancelUploadTransitionTimer() = 0;
    virtual bool isUploadTransitionTimerValid() const = 0;
    virtual void postAppLaunchCountNotification() = 0;
    virtual void checkBattery() = 0;
    virtual void stopAnimation() = 0;
};

} // namespace zo::kesk
