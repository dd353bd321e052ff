#include "vekit/base/WakeSignal.h"

#include <cerrno>
#include <ctime>

WakeSignal::WakeSignal()
{
    sem_init(&m_semaphore, 0, 0);
}

WakeSignal::~WakeSignal()
{
    sem_destroy(&m_semaphore);
}

void WakeSignal::post()
{
    sem_post(&m_semaphore); // at the counter's limit the post is redundant anyway
}

bool WakeSignal::waitFor(std::chrono::milliseconds timeout)
{
    // On the monotonic clock, so that a change of the wall clock neither
    // stretches nor cuts the wait.
    timespec deadline {};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const auto ms = timeout.count();
    deadline.tv_sec += static_cast<time_t>(ms / 1000);
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    int result = 0;
    do {
        result = sem_clockwait(&m_semaphore, CLOCK_MONOTONIC, &deadline);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

void WakeSignal::drain()
{
    while (sem_trywait(&m_semaphore) == 0) { }
}
