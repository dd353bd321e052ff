#include <gtest/gtest.h>

#include <dlfcn.h>

#include "platform/ui/XProtocolErrors.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateXServer.h"

namespace {

using OpenDisplay = void* (*)(const char*);
using CloseDisplay = int (*)(void*);
using DestroyWindow = int (*)(void*, unsigned long);
using Sync = int (*)(void*, int);

// A request on a window that is gone (another client destroyed it) is
// answered with BadWindow. Xlib's own handler ended the process there; the
// installed one logs it and the program goes on.
TEST(XProtocolErrors, AnErrorIsLoggedAndTheProcessGoesOn)
{
    if (!testing_support::PrivateXServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    testing_support::PrivateXServer server;
    ASSERT_TRUE(server.ready());
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        GTEST_SKIP() << "the X library is not installed";
    auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    auto destroyWindow = reinterpret_cast<DestroyWindow>(dlsym(x11, "XDestroyWindow"));
    auto sync = reinterpret_cast<Sync>(dlsym(x11, "XSync"));
    void* display = openDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(zo::platform::ui::XProtocolErrors::install());

    testing_support::LogCapture log;
    for (int i = 0; i < 2; ++i) {
        destroyWindow(display, 0x3ffff0 + static_cast<unsigned long>(i));
        sync(display, 0);
    }
    EXPECT_EQ(log.count("X protocol error 3 (BadWindow"), 2);
    EXPECT_EQ(log.count("of request 4.0 on resource 0x3ffff0; going on"), 1);
    closeDisplay(display);
    dlclose(x11);
}

} // namespace
