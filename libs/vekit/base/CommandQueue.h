#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "vekit/base/Command.h"
#include "vekit/base/ICCommandHandler.h"

namespace zo::kesk {

// Hands a Command from another thread to the main thread and blocks the
// poster until the main thread has executed it. The main thread drains the
// queue once per frame; it never posts here itself (it would wait for itself).
// Held by shared pointer: a poster that still holds one keeps it alive.
class CommandQueue {
public:
    // handler is not owned; it executes the commands on the main thread.
    explicit CommandQueue(ICCommandHandler* handler);
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    // Any thread but the main thread. Returns once the command has run; on a
    // closed queue, returns at once without running it (one log line).
    void postAndWait(const Command& command);
    // The same for any work that must run on the main thread (reading its
    // state for another thread). Returns whether the task ran: false when
    // the queue is or becomes closed before the task started.
    bool postAndWait(std::function<void()> task);

    // Main thread only. Runs every pending command, oldest first, including
    // those posted meanwhile; the handler runs without the lock held.
    void processPending();

    // Called when the owner stops draining (the session manager detaching
    // the queue at shutdown): pending commands are dropped, every waiter
    // wakes, and later posts return at once.
    void close();
    bool isClosed() const;
    // Commands posted and not yet taken by processPending.
    size_t pendingCount() const;

private:
    struct Entry {
        uint64_t sequence;
        Command command;
        // Run instead of handing command to the handler when set.
        std::function<void()> task;
    };

    // Queues entry (its sequence is assigned here) and waits; false when the
    // queue closed before it ran.
    bool enqueueAndWait(Entry entry);

    ICCommandHandler* m_handler;
    mutable std::mutex m_mutex;
    std::condition_variable m_handledCondition;
    uint64_t m_postedCount = 0;
    uint64_t m_handledCount = 0;
    // Sequence number of the command the handler is running; 0 when none.
    uint64_t m_runningSequence = 0;
    bool m_closed = false;
    std::deque<Entry> m_pending;
};

} // namespace zo::kesk
