#pragma once

namespace zo::platform::ui {

// The GL layer a view draws into: a context to make current, a screen
// target with storage of the layer's size, and a way to present a frame.
// Sizes in points and pixels; the scale is pixels per point.
class GLSurface {
public:
    virtual ~GLSurface() = default;

    virtual bool makeCurrent() = 0;
    virtual float scale() const = 0;
    virtual float widthPoints() const = 0;
    virtual float heightPoints() const = 0;
    // Puts the screen target at the bottom of the target stack, with storage
    // of the layer's pixel size.
    virtual void createScreenTarget() = 0;
    // Gives the screen target storage of the layer's current size again.
    virtual void resizeScreenTarget() = 0;
    virtual void present() = 0;
    // How many frames ago the pixels the next frame draws over were drawn
    // (1: the last frame's are still there); 0 when not known.
    virtual int backBufferAge() { return 0; }
};

} // namespace zo::platform::ui
