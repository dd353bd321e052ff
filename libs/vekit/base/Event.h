#pragma once

#include <pthread.h>

// A pthread condition variable with its mutex, by which a worker thread
// sleeps until another thread has work for it. Waiting locks the mutex, waits
// once and unlocks; signalling does not take the mutex, so a signal sent
// while nobody waits is lost and waiters re-check their own state.
class Event {
public:
    Event();
    ~Event();

    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Blocks until signalled (or a spurious wake-up).
    void wait();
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
