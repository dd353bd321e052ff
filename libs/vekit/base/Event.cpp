/*
 * Pairs one condition variable with the mutex that every wait and wake call locks. A signal leaves
 * no trace, so the state that says whether there is work lives with the caller.
 */
#include "vekit/base/Event.h"

#include <cerrno>
#include <ctime>

Event::Event()
{
    pthread_cond_init(&m_condition, nullptr);
    pthread_mutex_init(&m_mutex, nullptr);
}

Event::~Event()
{
    pthread_cond_destroy(&m_condition);
    pthread_mutex_destroy(&m_mutex);
}

void Event::wait()
{
    pthread_mutex_lock(&m_mutex);
    pthread_cond_wait(&m_condition, &m_mutex);
    pthread_mutex_unlock(&m_mutex);
}

void Event::waitUnless(const std::function<bool()>& ready)
{
    pthread_mutex_lock(&m_mutex);
    // ready runs with the mutex held, so it must not call this Event: the mutex is not recursive.
    if (!ready()) {
        pthread_cond_wait(&m_condition, &m_mutex);
    }
    pthread_mutex_unlock(&m_mutex);
}

bool Event::waitFor(long timeoutMs)
{
    timespec deadline {};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += (timeoutMs % 1000) * 1000000L;
    // tv_nsec must stay below one second: 1500 ms added at .7 s gives 1.2 s of nanoseconds,
    // carried to .2 s.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    pthread_mutex_lock(&m_mutex);
    const int result = pthread_cond_timedwait(&m_condition, &m_mutex, &deadline);
    pthread_mutex_unlock(&m_mutex);
    return result != ETIMEDOUT;
}

void Event::signal()
{
    pthread_mutex_lock(&m_mutex);
    pthread_cond_signal(&m_condition);
    pthread_mutex_unlock(&m_mutex);
}

void Event::broadcast()
{
    pthread_mutex_lock(&m_mutex);
    pthread_cond_broadcast(&m_condition);
    pthread_mutex_unlock(&m_mutex);
}
