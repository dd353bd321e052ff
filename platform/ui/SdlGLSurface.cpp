#include "platform/ui/SdlGLSurface.h"

#include <SDL.h>

#include <dlfcn.h>

#include <cstring>

#include "platform/ui/GLLibraryOrder.h"
#include "platform/ui/WindowPlacement.h"
#include "platform/ui/XDisplayAnswers.h"
#include "vekit/base/LogMessage.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UserLine.h"
#include "vekit/ui/GLRenderDest.h"
#include "vekit/ui/GLRenderer.h"

namespace zo::platform::ui {

SdlGLSurface::~SdlGLSurface()
{
    if (m_context != nullptr) {
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
    }
    if (m_window != nullptr) {
        SDL_DestroyWindow(m_window);
    }
}

void SdlGLSurface::preferEgl()
{
    // On X11, EGL first: SDL's GLX path makes and drops a whole context only
    // to read the extension list, tens of milliseconds of the start-up under
    // a software driver. SDL reads this when its video starts: set later, it
    // loads GLX first all the same. The environment's SDL_VIDEO_X11_FORCE_EGL
    // still decides.
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_X11_FORCE_EGL, "1", SDL_HINT_DEFAULT);
}

bool SdlGLSurface::open(const std::string& title, int widthPoints, int heightPoints)
{
    preferEgl();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        zo::vekit::userLine("GL view: no video: %s\n", SDL_GetError());
        return false;
    }
    if (!showsWindows()) {
        const char* display = SDL_getenv("DISPLAY");
        zo::vekit::userLine(
            "GL view: no display answered (DISPLAY %s); SDL's %s driver would show the window to no one\n",
            display != nullptr ? display : "not set", SDL_GetCurrentVideoDriver());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    std::string eglError;
    const bool onX11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    const GLLibraryOrder::Outcome outcome = GLLibraryOrder::run({
        [&] {
            const bool made = createWindowAndContext(title, widthPoints, heightPoints);
            eglError = made ? std::string() : SDL_GetError();
            return made;
        },
        [&] { return createThroughGlx(title, widthPoints, heightPoints); },
        [onX11] { return !onX11 || xDisplayAnswers(); },
    });
    auto& logger = zo::logger::Logger::instance();
    switch (outcome) {
    case GLLibraryOrder::Outcome::kEgl:
        break;
    case GLLibraryOrder::Outcome::kGlx:
        logger.logf("GL view: EGL could not make the window (%s); using GLX\n", eglError.c_str());
        break;
    case GLLibraryOrder::Outcome::kDisplayGone:
        logger.logf("GL view: the display went away while the window was made (%s)\n", eglError.c_str());
        return false;
    case GLLibraryOrder::Outcome::kNeither:
        logger.logf("GL view: no OpenGL ES 2.0 window: %s (through EGL: %s)\n", SDL_GetError(), eglError.c_str());
        return false;
    }
    SDL_GL_SetSwapInterval(1);
    zo::vekit::g_glRenderer.setProcLoader(&SDL_GL_GetProcAddress);
    return makeCurrent();
}

bool SdlGLSurface::createThroughGlx(const std::string& title, int widthPoints, int heightPoints)
{
    // A display without EGL: GLX, as SDL would have chosen itself. SDL keeps
    // a video device started for EGL on EGL while an ES profile is asked, so
    // the library is loaded with none, and the window's context asks for ES.
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_X11_FORCE_EGL, "0", SDL_HINT_OVERRIDE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    const bool loaded = SDL_GL_LoadLibrary(nullptr) == 0;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    if (!loaded)
        return false;
    if (!createWindowAndContext(title, widthPoints, heightPoints))
        return false;
    // The window holds the library from here on.
    SDL_GL_UnloadLibrary();
    return true;
}

bool SdlGLSurface::showsWindows()
{
    // With no display answering (DISPLAY naming no server, an X server that
    // is resetting as its last client left), SDL falls back to its offscreen
    // driver on its own: a run there goes on unseen, holding its home folder.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    if (driver == nullptr) {
        return false;
    }
    const bool windowless = std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
    return !windowless || (chosen != nullptr && std::strcmp(chosen, driver) == 0);
}

bool SdlGLSurface::createWindowAndContext(const std::string& title, int widthPoints, int heightPoints)
{
    // Centred, but a window larger than the screen keeps its left column
    // and top on it rather than spilling off both sides.
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    SDL_Rect area;
    if (SDL_GetDisplayUsableBounds(0, &area) == 0 && area.w > 0 && area.h > 0) {
        const WindowPlacement place
            = WindowPlacement::onDisplay(area.x, area.y, area.w, area.h, widthPoints, heightPoints);
        x = place.x;
        y = place.y;
    }
    m_window = SDL_CreateWindow(title.c_str(), x, y, widthPoints, heightPoints,
        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (m_window != nullptr) {
        m_context = SDL_GL_CreateContext(m_window);
        if (m_context != nullptr) {
            return true;
        }
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
    // The next try loads its GL library afresh.
    SDL_GL_UnloadLibrary();
    return false;
}

bool SdlGLSurface::makeCurrent()
{
    return m_window != nullptr && SDL_GL_MakeCurrent(m_window, static_cast<SDL_GLContext>(m_context)) == 0;
}

void SdlGLSurface::drawableSize(int& width, int& height) const
{
    width = height = 0;
    if (m_window != nullptr) {
        SDL_GL_GetDrawableSize(m_window, &width, &height);
    }
}

float SdlGLSurface::widthPoints() const
{
    int w = 0, h = 0;
    if (m_window != nullptr) {
        SDL_GetWindowSize(m_window, &w, &h);
    }
    return static_cast<float>(w);
}

float SdlGLSurface::heightPoints() const
{
    int w = 0, h = 0;
    if (m_window != nullptr) {
        SDL_GetWindowSize(m_window, &w, &h);
    }
    return static_cast<float>(h);
}

float SdlGLSurface::scale() const
{
    int pixels = 0, unused = 0;
    drawableSize(pixels, unused);
    const float points = widthPoints();
    return points > 0 && pixels > 0 ? static_cast<float>(pixels) / points : 1.0f;
}

void SdlGLSurface::createScreenTarget()
{
    // The window's own framebuffer is the screen: framebuffer 0, no renderbuffer.
    zo::vekit::GLRenderDestState state;
    drawableSize(state.m_viewportWidth, state.m_viewportHeight);
    zo::vekit::GLRenderDest::s_targetStack.push_back(state);
}

void SdlGLSurface::resizeScreenTarget()
{
    if (zo::vekit::GLRenderDest::s_targetStack.empty()) {
        return;
    }
    zo::vekit::GLRenderDestState& state = zo::vekit::GLRenderDest::s_targetStack.back();
    drawableSize(state.m_viewportWidth, state.m_viewportHeight);
}

void SdlGLSurface::present()
{
    SDL_GL_SwapWindow(m_window);
}

int SdlGLSurface::backBufferAge()
{
    // The EGL library is asked only when SDL has loaded it already, and only
    // while its context is current (SDL may have made a GLX one instead);
    // entry points come from that library itself, not through SDL's loader,
    // which hands out stubs for names it lacks.
    constexpr int kBufferAge = 0x313D; // EGL_BUFFER_AGE_EXT
    constexpr int kDraw = 0x3059; // EGL_DRAW
    constexpr int kExtensions = 0x3055; // EGL_EXTENSIONS
    constexpr int kSwapBehavior = 0x3093; // EGL_SWAP_BEHAVIOR
    constexpr int kBufferPreserved = 0x3094; // EGL_BUFFER_PRESERVED
    if (!m_bufferAgeLooked) {
        m_bufferAgeLooked = true;
        void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
        if (egl != nullptr) {
            const auto currentContext = reinterpret_cast<void* (*)()>(dlsym(egl, "eglGetCurrentContext"));
            const auto queryString = reinterpret_cast<const char* (*)(void*, int)>(dlsym(egl, "eglQueryString"));
            const auto surfaceAttrib
                = reinterpret_cast<unsigned (*)(void*, void*, int, int)>(dlsym(egl, "eglSurfaceAttrib"));
            m_currentDisplay = reinterpret_cast<void* (*)()>(dlsym(egl, "eglGetCurrentDisplay"));
            m_currentSurface = reinterpret_cast<void* (*)(int)>(dlsym(egl, "eglGetCurrentSurface"));
            m_querySurface = reinterpret_cast<unsigned (*)(void*, void*, int, int*)>(dlsym(egl, "eglQuerySurface"));
            const bool current = currentContext != nullptr && queryString != nullptr && surfaceAttrib != nullptr
                && m_currentDisplay != nullptr && m_currentSurface != nullptr && m_querySurface != nullptr
                && currentContext() != nullptr && m_currentDisplay() != nullptr && m_currentSurface(kDraw) != nullptr;
            const char* list = current ? queryString(m_currentDisplay(), kExtensions) : nullptr;
            if (list != nullptr && std::strstr(list, "EGL_EXT_buffer_age") != nullptr) {
                m_bufferAges = true;
            } else if (current) {
                // Without ages: a back buffer kept by each swap holds the
                // last frame, where the surface's configuration allows it.
                void* display = m_currentDisplay();
                void* surface = m_currentSurface(kDraw);
                int behaviour = 0;
                m_preserved = surfaceAttrib(display, surface, kSwapBehavior, kBufferPreserved) != 0
                    && m_querySurface(display, surface, kSwapBehavior, &behaviour) != 0
                    && behaviour == kBufferPreserved;
            }
            // The library stays loaded by SDL; this reference is dropped.
            dlclose(egl);
        }
        // A developer's line: standard error, off the log the DJ reads.
        zo::vekit::logMessage("drawing: %s\n",
            m_bufferAges ? "back buffer ages known" : (m_preserved ? "the back buffer is kept" : "every frame whole"));
    }
    if (m_preserved) {
        return 1;
    }
    if (!m_bufferAges) {
        return 0;
    }
    void* surface = m_currentSurface(kDraw);
    int age = 0;
    if (surface == nullptr || m_querySurface(m_currentDisplay(), surface, kBufferAge, &age) == 0) {
        return 0;
    }
    return age;
}

} // namespace zo::platform::ui
