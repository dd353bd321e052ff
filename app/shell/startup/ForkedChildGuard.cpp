#include "app/shell/startup/ForkedChildGuard.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <mutex>

namespace zo::kesk {

namespace {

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
