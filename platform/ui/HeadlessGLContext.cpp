/*
 * Gets an OpenGL ES 2 context from EGL without a window and hands its entry-point loader to the
 * toolkit's renderer. create() picks a display, then a config, a context and, off the surfaceless
 * platform, a pbuffer; each handle goes into its member once it exists, so the destructor can
 * release what a failed attempt left. shared() runs create() once for the process and makes a
 * valid context current on each call. The GL calls in description() and allocateScreenStorage()
 * act on the calling thread's current context, so makeCurrent() has to come first.
 */
#include "platform/ui/HeadlessGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstring>

#include "vekit/base/Logger.h"
#include "vekit/ui/GLRenderer.h"

namespace zo::platform::ui {

namespace {

// Matches whole words in a space-separated list, since one extension's name can begin another's.
// Looking for "EGL_foo" in "EGL_foo_bar EGL_foo", the hit at 0 is followed by '_' and rejected;
// the search resumes at 1 and accepts the hit at 12.
bool hasExtension(const char* list, const char* name)
{
    if (list == nullptr) {
        return false;
    }
    const size_t length = std::strlen(name);
    for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + 1, name)) {
        // The start of the list is tested first, so p[-1] is never read before the string.
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[length] == 0 || p[length] == ' ';
        if (startOk && endOk) {
            return true;
        }
    }
    return false;
}

} // namespace

HeadlessGLContext::~HeadlessGLContext()
{
    if (m_display == nullptr) {
        return;
    }
    EGLDisplay display = static_cast<EGLDisplay>(m_display);
    // EGL defers destroying a context or surface that is still current, so it is unbound before
    // the destroy calls.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_surface != nullptr) {
        eglDestroySurface(display, static_cast<EGLSurface>(m_surface));
    }
    if (m_context != nullptr) {
        eglDestroyContext(display, static_cast<EGLContext>(m_context));
    }
    eglTerminate(display);
    eglReleaseThread();
}

bool HeadlessGLContext::create()
{
    if (isValid()) {
        return makeCurrent();
    }
    EGLDisplay display = EGL_NO_DISPLAY;
    bool surfaceless = false;
    // Without a display this asks for the client extensions; an EGL that lacks them returns null,
    // which hasExtension takes as "not found".
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay
            = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay != nullptr) {
            display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            surfaceless = display != EGL_NO_DISPLAY;
        }
    }
    EGLint major = 0;
    EGLint minor = 0;
    // A surfaceless display that fails to initialize falls through to the default one. The flag is
    // cleared with it, because it later decides the config's surface type and whether a pbuffer is
    // made.
    if (display != EGL_NO_DISPLAY && !eglInitialize(display, &major, &minor)) {
        display = EGL_NO_DISPLAY;
        surfaceless = false;
    }
    if (display == EGL_NO_DISPLAY) {
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
            m_error = "no EGL display (surfaceless or default)";
            zo::logger::Logger::instance().logf("GL: %s\n", m_error.c_str());
            return false;
        }
    }
    m_display = display;
    eglBindAPI(EGL_OPENGL_ES_API);

    // A surface type of 0 demands nothing of the config; the default display needs one that can
    // back a pbuffer.
    const EGLint configAttributes[]
        = { EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, surfaceless ? 0 : EGL_PBUFFER_BIT, EGL_RED_SIZE,
              8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE };
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig succeeds with a count of 0 when nothing matches, so both results are tested.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        m_error = "no EGL configuration for OpenGL ES 2";
        zo::logger::Logger::instance().logf("GL: %s\n", m_error.c_str());
        return false;
    }
    const EGLint contextAttributes[] = { EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE };
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        m_error = "cannot create an OpenGL ES 2 context";
        zo::logger::Logger::instance().logf("GL: %s (0x%x)\n", m_error.c_str(), eglGetError());
        return false;
    }
    m_context = context;
    if (!surfaceless) {
        const EGLint surfaceAttributes[] = { EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE };
        EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
        if (surface == EGL_NO_SURFACE) {
            m_error = "cannot create a pbuffer surface";
            zo::logger::Logger::instance().logf("GL: %s\n", m_error.c_str());
            return false;
        }
        m_surface = surface;
    }
    if (!makeCurrent()) {
        m_error = "cannot make the context current";
        zo::logger::Logger::instance().logf("GL: %s\n", m_error.c_str());
        return false;
    }
    zo::vekit::g_glRenderer.setProcLoader(&HeadlessGLContext::procAddress);
    return true;
}

bool HeadlessGLContext::makeCurrent()
{
    if (!isValid()) {
        return false;
    }
    EGLSurface surface = m_surface != nullptr ? static_cast<EGLSurface>(m_surface) : EGL_NO_SURFACE;
    return eglMakeCurrent(static_cast<EGLDisplay>(m_display), surface, surface, static_cast<EGLContext>(m_context))
        == EGL_TRUE;
}

std::string HeadlessGLContext::description() const
{
    // glGetString returns null when no context is current; "?" then takes its place.
    const GLubyte* renderer = glGetString(GL_RENDERER);
    const GLubyte* version = glGetString(GL_VERSION);
    std::string text = renderer != nullptr ? reinterpret_cast<const char*>(renderer) : "?";
    text += " / ";
    text += version != nullptr ? reinterpret_cast<const char*>(version) : "?";
    return text;
}

void* HeadlessGLContext::procAddress(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

void HeadlessGLContext::allocateScreenStorage(int width, int height)
{
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
}

HeadlessGLContext* HeadlessGLContext::shared()
{
    // The initializer runs once, so a failed creation is not tried again. The object is never
    // deleted, which keeps the pointer usable until the process ends.
    static HeadlessGLContext* context = [] {
        auto* made = new HeadlessGLContext();
        made->create();
        return made;
    }();
    if (!context->isValid()) {
        return nullptr;
    }
    context->makeCurrent();
    return context;
}

} // namespace zo::platform::ui
