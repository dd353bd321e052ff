#pragma once

#include <functional>
#include <pthread.h>

// A pthread condition variable with its mutex, by which a worker thread
// sleeps until another thread has work for it. Waiting locks the mutex, waits
// once and unlocks; a signal sent while nobody waits is lost, so waiters
// re-check their own state (waitUnless does it under the mutex).
class Event {
public:
    Event();
    ~Event();

    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Blocks until signalled (or a spurious wake-up).
    void wait();
    // Blocks until signalled unless ready(), asked under the mutex, is true
    // already: work posted before a signal is never missed, because signal
    // and broadcast take the mutex too.
    void waitUnless(const std::function<bool()>& ready);
    // Blocks at most timeoutMs milliseconds; false when the time ran out.
    bool waitFor(long timeoutMs);
    // Wakes one waiter.
    void signal();
    // Wakes every waiter.
    void broadcast();

private:
    pthread_cond_t m_condition;
    pthread_mutex_t m_mutex;
};
