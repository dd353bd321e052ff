#include "app/shell/startup/ForkedChildGuard.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <mutex>

namespace zo::kesk {

namespace {

// Where a kernel without close_range's flag has the descriptors marked one
// by one (the usual soft limit).
constexpr int kDescriptorsMarkedWithoutCloseRange = 1024;

std::atomic<pid_t> g_application { 0 };
std::atomic<int> g_lockDescriptor { -1 };

// In the child right after fork: only calls that are safe there.
void guardChild()
{
    if (getppid() != g_application.load())
        return;
    // Sent when the forking thread ends: SDL's forking threads wait for
    // their child, so that is when the application ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The application ended before the line above.
    if (getppid() != g_application.load())
        _exit(1);
    struct sigaction defaultAction { };
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
        sigaction(signal, &defaultAction, nullptr);
    const int lock = g_lockDescriptor.load();
    if (lock >= 0)
        close(lock);
    // A program the child runs (a dialog helper, a URL launcher and what it
    // starts) gets none of the application's files, sockets or pipes;
    // standard input and output stay.
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < kDescriptorsMarkedWithoutCloseRange; ++fd)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

} // namespace

void ForkedChildGuard::install()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        g_application.store(getpid());
        pthread_atfork(nullptr, nullptr, &guardChild);
    });
}

void ForkedChildGuard::setLockDescriptor(int fd)
{
    g_lockDescriptor.store(fd);
}

} // namespace zo::kesk
