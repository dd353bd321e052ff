/*
 * Blocks file writes on a condition variable while the gate is held. One mutex guards the flag and
 * both counts; the flag is also atomic so that pass() can test it without locking.
 */
#include "vekit/base/AtomicWriteGate.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace zo::vekit {

namespace {

struct GateState {
    std::mutex mutex;
    std::condition_variable opened;
    std::atomic<bool> held { false };
    int waiting = 0;
    // Writes the held gate still lets through.
    int passes = 0;
};

GateState& gate()
{
    static GateState state;
    return state;
}

} // namespace

void AtomicWriteGate::hold()
{
    std::lock_guard lock(gate().mutex);
    gate().held = true;
}

void AtomicWriteGate::release()
{
    {
        std::lock_guard lock(gate().mutex);
        gate().held = false;
        // Passes left over end here, otherwise the next hold() would let that many writes through.
        gate().passes = 0;
    }
    gate().opened.notify_all();
}

// A pass given before any write has arrived is kept for the next one.
void AtomicWriteGate::letOneThrough()
{
    {
        std::lock_guard lock(gate().mutex);
        ++gate().passes;
    }
    gate().opened.notify_all();
}

int AtomicWriteGate::waitingWrites()
{
    std::lock_guard lock(gate().mutex);
    return gate().waiting;
}

void AtomicWriteGate::pass()
{
    // The program never holds it: one atomic load per file written.
    if (!gate().held.load(std::memory_order_acquire)) {
        return;
    }
    std::unique_lock lock(gate().mutex);
    ++gate().waiting;
    // With two writes waiting and one pass, both wake: the first to get the mutex takes passes
    // from 1 to 0, and the other sleeps on. A write freed by release() uses up no pass.
    gate().opened.wait(lock, [] { return !gate().held.load(std::memory_order_relaxed) || gate().passes > 0; });
    if (gate().held.load(std::memory_order_relaxed))
        --gate().passes;
    --gate().waiting;
}

} // namespace zo::vekit
