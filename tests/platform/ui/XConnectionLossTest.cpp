#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "platform/ui/XConnectionLoss.h"
#include "tests/support/WaitUntil.h"

namespace x_connection_loss_test {

// A private X server for one test, on a display number after this process.
class PrivateXServer {
public:
    PrivateXServer()
        : m_display(":" + std::to_string(200 + getpid() % 700))
    {
        const std::string socket = "/tmp/.X11-unix/X" + m_display.substr(1);
        m_pid = fork();
        if (m_pid == 0) {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execl("/usr/bin/Xvfb", "Xvfb", m_display.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        struct stat info { };
        m_ready = testing_support::waitUntil([&] { return stat(socket.c_str(), &info) == 0; },
            testing_support::kGenerousWait, std::chrono::milliseconds(20));
    }
    ~PrivateXServer() { stop(); }
    void stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    bool ready() const { return m_ready; }
    const std::string& display() const { return m_display; }
    static bool installed() { return access("/usr/bin/Xvfb", X_OK) == 0; }

private:
    std::string m_display;
    pid_t m_pid = -1;
    bool m_ready = false;
};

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
