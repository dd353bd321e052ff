/*
 * Turns SIGINT and SIGTERM into a flag and a byte in a pipe; a thread blocked on the read end
 * calls the wake callback for each such byte. The destructor puts the old handlers back, sends a
 * different byte through the same pipe to end the thread, and then closes both ends.
 */
#include "app/shell/application/QuitSignal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace zo::kesk {

namespace {

constexpr char kSignalled = 1;
constexpr char kStop = 0;

std::atomic<bool> g_requested { false };
// The pipe's write end while an instance exists; the handler reads it.
std::atomic<int> g_writeEnd { -1 };

void onQuitSignal(int)
{
    // The interrupted code may still have to read errno, which write can change.
    const int savedErrno = errno;
    g_requested.store(true);
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const char byte = kSignalled;
        // A full pipe already holds a wake-up.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

QuitSignal::QuitSignal(std::function<void()> wake)
    : m_wake(std::move(wake))
{
    int ends[2];
    // Without a pipe there is no thread and no wake call, but the handlers still set the flag.
    if (::pipe2(ends, O_CLOEXEC) == 0) {
        m_readEnd = ends[0];
        m_writeEnd = ends[1];
        g_writeEnd.store(m_writeEnd);
        m_thread = std::thread([this] { run(); });
    }
    m_previousInterrupt = std::signal(SIGINT, onQuitSignal);
    m_previousTerminate = std::signal(SIGTERM, onQuitSignal);
}

QuitSignal::~QuitSignal()
{
    std::signal(SIGINT, m_previousInterrupt == SIG_ERR ? SIG_DFL : m_previousInterrupt);
    std::signal(SIGTERM, m_previousTerminate == SIG_ERR ? SIG_DFL : m_previousTerminate);
    g_writeEnd.store(-1);
    if (m_thread.joinable()) {
        const char byte = kStop;
        while (::write(m_writeEnd, &byte, 1) < 0 && errno == EINTR) { }
        m_thread.join();
    }
    // Closed only after the join, since the thread reads from m_readEnd until then.
    if (m_readEnd >= 0) {
        ::close(m_readEnd);
        ::close(m_writeEnd);
    }
}

bool QuitSignal::requested()
{
    return g_requested.load();
}

void QuitSignal::run()
{
    for (;;) {
        char byte = kStop;
        const ssize_t got = ::read(m_readEnd, &byte, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || byte == kStop) {
            return;
        }
        if (m_wake) {
            m_wake();
        }
    }
}

} // namespace zo::kesk
