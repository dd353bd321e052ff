#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "platform/ui/XConnectionLoss.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/WaitUntil.h"

namespace x_connection_loss_test {

using testing_support::PrivateXServer;

using OpenDisplay = void* (*)(const char*);
using Sync = int (*)(void*, int);

[[noreturn]] void endWithMarkedStatus()
{
    _exit(7);
}

struct FailsWhenDestroyed {
    ~FailsWhenDestroyed() { _exit(9); }
};

// Opens the display through the X library as SDL does, loses the server
// and talks to it once more.
void loseTheDisplay(PrivateXServer& server)
{
    static FailsWhenDestroyed staticObject;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        _exit(3);
    auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto sync = reinterpret_cast<Sync>(dlsym(x11, "XSync"));
    void* display = openDisplay(server.display().c_str());
    if (display == nullptr)
        _exit(4);
    if (!zo::platform::ui::XConnectionLoss::install(&endWithMarkedStatus))
        _exit(5);
    server.stop();
    sync(display, 0);
    _exit(6);
}

using IOErrorHandler = int (*)(void*);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);

std::atomic<bool> g_firstHandlerRuns { false };

// The application's end as the shell has it: it saves for a while, then
// ends the process with its own status.
[[noreturn]] void saveThenEnd()
{
    g_firstHandlerRuns.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    _exit(7);
}

// Two threads meet the loss, the second while the first one's end saves.
void loseTheDisplayOnTwoThreads(void* x11)
{
    auto setHandler = reinterpret_cast<SetIOErrorHandler>(dlsym(x11, "XSetIOErrorHandler"));
    if (setHandler == nullptr || !zo::platform::ui::XConnectionLoss::install(&saveThenEnd))
        _exit(5);
    // Setting a handler answers the one before it: the installed one.
    const IOErrorHandler installed = setHandler(nullptr);
    setHandler(installed);
    std::thread second([installed] {
        while (!g_firstHandlerRuns.load())
            std::this_thread::yield();
        installed(nullptr);
    });
    second.detach();
    installed(nullptr);
    _exit(6);
}

} // namespace x_connection_loss_test

using namespace x_connection_loss_test;

// Xlib's own end on a lost display is exit(1), which runs the static
// destructors under the process's running threads; the handler installed
// instead calls the application's end, which ends without them.
TEST(XConnectionLoss, ALostDisplayEndsThroughTheApplicationsHandler)
{
    if (!PrivateXServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    // The dying copy is forked, not run again: it stops this test's server.
    GTEST_FLAG_SET(death_test_style, "fast");
    PrivateXServer server;
    ASSERT_TRUE(server.ready());
    EXPECT_EXIT(loseTheDisplay(server), testing::ExitedWithCode(7), "");
}

// The first thread that meets the loss runs the application's end, which
// saves the session; a second thread that meets it meanwhile lets that end
// finish instead of ending the process under it.
TEST(XConnectionLoss, ASecondLossWaitsForTheFirstHandlersEnd)
{
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        GTEST_SKIP() << "the X library is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(loseTheDisplayOnTwoThreads(x11), testing::ExitedWithCode(7), "");
}
