#include "vekit/base/MainLoopWake.h"

#include <semaphore.h>

#include <atomic>
#include <cerrno>

namespace zo::vekit {

namespace {

// sem_post is async-signal-safe (no lock), so the audio and JACK threads
// may post; the semaphore is made at static initialisation, before any
// thread of the process can request.
struct WakeState {
    WakeState() { sem_init(&semaphore, 0, 0); }
    ~WakeState() { sem_destroy(&semaphore); }
    sem_t semaphore {};
    std::atomic<bool> pending { false };
    std::atomic<bool> interrupted { false };
};

WakeState g_wake;

} // namespace

void MainLoopWake::request()
{
    if (!g_wake.pending.exchange(true, std::memory_order_acq_rel))
        sem_post(&g_wake.semaphore);
}

bool MainLoopWake::waitForRequest()
{
    while (sem_wait(&g_wake.semaphore) != 0) {
        if (errno != EINTR)
            return false;
    }
    return !g_wake.interrupted.exchange(false, std::memory_order_acq_rel);
}

void MainLoopWake::interrupt()
{
    g_wake.interrupted.store(true, std::memory_order_release);
    sem_post(&g_wake.semaphore);
}

void MainLoopWake::taken()
{
    g_wake.pending.store(false, std::memory_order_release);
}

bool MainLoopWake::isPending()
{
    return g_wake.pending.load(std::memory_order_acquire);
}

} // namespace zo::vekit
