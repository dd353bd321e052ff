#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/ui/SdlGLSurface.h"
#include "tests/support/PrivateXServer.h"

namespace sdl_gl_surface_test {

using testing_support::PrivateXServer;
using zo::platform::ui::SdlGLSurface;

constexpr int kOpened = 7;
constexpr int kGlxLoaded = 8;
constexpr int kNotOpened = 9;
constexpr int kNoServer = 10;

// Opens the window on a private server in a process of its own (SDL's
// video state is the process's); the exit status tells how it went.
void openOnPrivateServer(bool withoutEgl)
{
    PrivateXServer server;
    if (!server.ready())
        _exit(kNoServer);
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("SDL_VIDEO_X11_FORCE_EGL");
    unsetenv("TURNOVADJ_HEADLESS");
    if (withoutEgl) {
        // The EGL dispatcher finds no vendor: EGL fails as on a display
        // whose driver has none.
        setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json", 1);
    }
    SdlGLSurface surface;
    if (!surface.open("test", 320, 200))
        _exit(kNotOpened);
    // A library SDL loaded once stays loaded: the GLX vendor's presence
    // tells whether GLX code ran at all.
    const bool glxLoaded = dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NOLOAD) != nullptr;
    _exit(glxLoaded ? kGlxLoaded : kOpened);
}

} // namespace sdl_gl_surface_test

using namespace sdl_gl_surface_test;

// A window made through EGL runs no GLX code: a display killed while SDL
// read GLX's extensions crashed the process inside the GLX library.
TEST(SdlGLSurface, AnEglWindowRunsNoGlx)
{
    if (!PrivateXServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    // Run afresh: no GL library of an earlier test is loaded in the copy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(openOnPrivateServer(false), testing::ExitedWithCode(kOpened), "");
}

// Where EGL cannot make the window, GLX does.
TEST(SdlGLSurface, ADisplayWithoutEglGetsAGlxWindow)
{
    if (!PrivateXServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(openOnPrivateServer(true), testing::ExitedWithCode(kGlxLoaded), "");
}
