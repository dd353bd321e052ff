#pragma once

#include "platform/ui/GLSurface.h"

namespace zo::platform::ui {

class HeadlessGLContext;

// A surface without a display: the process's headless EGL context and an
// FBO screen target with an RGBA8 renderbuffer of the configured size.
// Presenting does nothing; frames are read back with FrameCapture.
class HeadlessGLSurface : public GLSurface {
public:
    HeadlessGLSurface(float widthPoints, float heightPoints, float scale);

    // False when no headless context can be made.
    bool isValid() const { return m_context != nullptr; }
    // A new size in points, taken by the next resizeScreenTarget.
    void setSize(float widthPoints, float heightPoints);

    bool makeCurrent() override;
    float scale() const override { return m_scale; }
    float widthPoints() const override { return m_widthPoints; }
    float heightPoints() const override { return m_heightPoints; }
    void createScreenTarget() override;
    void resizeScreenTarget() override;
    void present() override;
    // The screen's storage is kept from frame to frame.
    int backBufferAge() override { return 1; }

    int pixelWidth() const;
    int pixelHeight() const;

private:
    HeadlessGLContext* m_context;
    float m_widthPoints;
    float m_heightPoints;
    float m_scale;
};

} // namespace zo::platform::ui
