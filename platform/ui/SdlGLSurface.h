#pragma once

#include <string>

#include "platform/ui/GLSurface.h"

struct SDL_Window;

namespace zo::platform::ui {

// An SDL2 window with an OpenGL ES 2.0 context and vsync swaps. The screen
// target is the window's framebuffer 0 at the drawable's pixel size; the
// scale is the drawable size over the window size.
class SdlGLSurface : public GLSurface {
public:
    SdlGLSurface() = default;
    ~SdlGLSurface() override;
    SdlGLSurface(const SdlGLSurface&) = delete;
    SdlGLSurface& operator=(const SdlGLSurface&) = delete;

    // Opens the window (resizable, high-DPI aware) and its context. False
    // plus one log line when SDL video or the context cannot be had, or when
    // SDL fell back to a driver without a screen because no display answered.
    bool open(const std::string& title, int widthPoints, int heightPoints);
    // Asks SDL for EGL on X11; before SDL's video starts (open() asks too,
    // for a run whose video it starts itself).
    static void preferEgl();
    // Whether SDL's video driver shows its windows on a screen: any but the
    // offscreen and dummy drivers, unless SDL_VIDEODRIVER names them.
    static bool showsWindows();
    SDL_Window* window() const { return m_window; }

    bool makeCurrent() override;
    float scale() const override;
    float widthPoints() const override;
    float heightPoints() const override;
    void createScreenTarget() override;
    void resizeScreenTarget() override;
    void present() override;
    // The EGL surface's back buffer age where EGL has buffer ages
    // (EGL_EXT_buffer_age), else 1 where the surface could be made to keep
    // its back buffer at each swap; 0 elsewhere (a GLX context).
    int backBufferAge() override;

private:
    // The window and its context through the GL library SDL's hints name;
    // false (nothing left open) when either cannot be had.
    bool createWindowAndContext(const std::string& title, int widthPoints, int heightPoints);
    bool createThroughGlx(const std::string& title, int widthPoints, int heightPoints);
    void drawableSize(int& width, int& height) const;

    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
    bool m_bufferAgeLooked = false;
    bool m_bufferAges = false;
    bool m_preserved = false;
    void* (*m_currentDisplay)() = nullptr;
    void* (*m_currentSurface)(int) = nullptr;
    unsigned (*m_querySurface)(void*, void*, int, int*) = nullptr;
};

} // namespace zo::platform::ui
