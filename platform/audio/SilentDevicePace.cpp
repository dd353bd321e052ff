/*
 * Lets an idle audio device sleep on a semaphore between buffers. setQuiet() stores a flag and
 * posts the semaphore when quiet ends; rest() drains old posts, checks the flag and waits up to
 * its bound.
 */
#include "platform/audio/SilentDevicePace.h"

#include <cerrno>
#include <ctime>

namespace zo::platform::audio {

SilentDevicePace& SilentDevicePace::instance()
{
    static SilentDevicePace pace;
    return pace;
}

SilentDevicePace::SilentDevicePace()
{
    sem_init(&m_wake, 0, 0);
}

SilentDevicePace::~SilentDevicePace()
{
    sem_destroy(&m_wake);
}

void SilentDevicePace::setQuiet(bool quiet)
{
    if (m_quiet.exchange(quiet, std::memory_order_acq_rel) && !quiet) {
        wake();
    }
}

void SilentDevicePace::wake()
{
    sem_post(&m_wake);
}

bool SilentDevicePace::rest(std::chrono::microseconds bound)
{
    // Wakes meant for earlier rests are spent: only one from now on ends this one.
    while (sem_trywait(&m_wake) == 0) { }
    // The flag is read after the draining: setQuiet(false) stores it before posting, so if its
    // post was just drained the new value is seen here, and a later post ends the wait.
    if (!isQuiet()) {
        return false;
    }
    timespec until {};
    clock_gettime(CLOCK_MONOTONIC, &until);
    const auto micros = bound.count();
    until.tv_sec += static_cast<time_t>(micros / 1000000);
    until.tv_nsec += static_cast<long>(micros % 1000000) * 1000;
    // sem_clockwait() refuses nanoseconds of a full second or more: 900000000 plus a bound of
    // 200000 microseconds becomes 100000000 and one more second.
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    // The deadline is absolute, so a retry after a signal does not lengthen the rest.
    while (sem_clockwait(&m_wake, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) { }
    return true;
}

} // namespace zo::platform::audio
