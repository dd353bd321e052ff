#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>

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

std::atomic<int> g_windowGoneCalls { 0 };

void countWindowGone()
{
    g_windowGoneCalls.fetch_add(1);
}

// An error that says the application's own window no longer exists (another
// client destroyed it) is the display gone for the application: its handler
// is told, while errors about other resources still only go on.
TEST(XProtocolErrors, TheOwnWindowGoneIsTold)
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
    constexpr unsigned long kOwnWindow = 0x3ffff4;
    zo::platform::ui::XProtocolErrors::watchWindow(kOwnWindow, &countWindowGone);

    testing_support::LogCapture log;
    destroyWindow(display, kOwnWindow + 1);
    sync(display, 0);
    EXPECT_EQ(g_windowGoneCalls.load(), 0);
    destroyWindow(display, kOwnWindow);
    sync(display, 0);
    EXPECT_EQ(g_windowGoneCalls.load(), 1);
    EXPECT_EQ(log.count("on resource 0x3ffff5; going on"), 1);
    EXPECT_EQ(log.count("on resource 0x3ffff4; the application's window is gone"), 1);
    zo::platform::ui::XProtocolErrors::watchWindow(0, nullptr);
    closeDisplay(display);
    dlclose(x11);
}

} // namespace
