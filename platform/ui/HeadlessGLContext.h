#pragma once

#include <string>

namespace zo::platform::ui {

// An OpenGL ES 2 context with no window and no display: EGL on Mesa's
// surfaceless platform (software rendering by llvmpipe), or a 1 x 1 pbuffer
// when that platform is missing. Drawing goes into framebuffer objects; the
// screen is an FBO with an RGBA8 renderbuffer (see HeadlessScreen).
//
// Main thread only. One context per process is enough for the toolkit.
class HeadlessGLContext {
public:
    HeadlessGLContext() = default;
    ~HeadlessGLContext();
    HeadlessGLContext(const HeadlessGLContext&) = delete;
    HeadlessGLContext& operator=(const HeadlessGLContext&) = delete;

    // Creates the context and makes it current. False plus one log line when
    // no EGL display or context can be made.
    bool create();
    bool isValid() const { return m_context != nullptr; }
    bool makeCurrent();

    // GL_RENDERER and GL_VERSION of the current context.
    std::string description() const;
    // Why create() failed, for test skips.
    const std::string& error() const { return m_error; }

    // eglGetProcAddress, for extension entry points.
    static void* procAddress(const char* name);

    // Gives the bound renderbuffer RGBA8 storage of width x height pixels:
    // the headless screen's surface, between the screen target's creation
    // (or prepareForEAGLLayout) and attachEAGLRenderbuffer.
    static void allocateScreenStorage(int width, int height);

    // The process's shared context, created on first use; null when none
    // can be made. Tests share it, as the toolkit shares one context.
    static HeadlessGLContext* shared();

private:
    void* m_display = nullptr;
    void* m_context = nullptr;
    void* m_surface = nullptr;
    std::string m_error;
};

} // namespace zo::platform::ui
