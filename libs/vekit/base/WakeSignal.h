#pragma once

#include <chrono>
#include <semaphore.h>

// A counting semaphore by which a worker thread sleeps until other threads
// post work. Posting neither blocks, locks nor allocates, so the audio thread
// may post. A wait goes to sleep in the kernel at once: std::counting_semaphore
// (libstdc++ 12) first spins and calls sched_yield four times on every wait,
// a system call each that the stream workers made after every block.
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread, the audio thread included.
    void post();
    // Takes one post, waiting at most timeout for it; false when none came.
    bool waitFor(std::chrono::milliseconds timeout);
    // Takes every post made so far without waiting (one pass of a worker
    // serves all of them).
    void drain();

private:
    sem_t m_semaphore;
};
