#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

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
