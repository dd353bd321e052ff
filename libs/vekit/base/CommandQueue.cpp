/*
 * Runs work from other threads on the thread that calls processPending, while each poster sleeps
 * on one shared condition until its own entry is done. Entries run in the order of their numbers,
 * so a single count of the last one handled tells every poster whether its turn has passed.
 */
#include "vekit/base/CommandQueue.h"

#include "vekit/base/Logger.h"
#include "vekit/base/MainLoopWake.h"

namespace zo::kesk {

CommandQueue::CommandQueue(ICCommandHandler* handler)
    : m_handler(handler)
{
}

void CommandQueue::postAndWait(const Command& command)
{
    if (!enqueueAndWait({ 0, command, {} })) {
        zo::logger::Logger::instance().logf("CommandQueue closed: command %d not run\n", command.getType());
    }
}

bool CommandQueue::postAndWait(std::function<void()> task)
{
    return enqueueAndWait({ 0, Command(), std::move(task) });
}

bool CommandQueue::enqueueAndWait(Entry entry)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_closed) {
        return false;
    }
    // Numbered under the same lock as the push, so queue order and number order agree; the first
    // is 1, which leaves 0 to mean that nothing runs.
    const uint64_t sequence = ++m_postedCount;
    entry.sequence = sequence;
    m_pending.push_back(std::move(entry));
    zo::vekit::MainLoopWake::request();
    // After a close, a command that is already running is still waited for;
    // one still pending was dropped and will never run.
    m_handledCondition.wait(
        lock, [this, sequence] { return m_handledCount >= sequence || (m_closed && m_runningSequence != sequence); });
    return m_handledCount >= sequence;
}

void CommandQueue::processPending()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_pending.empty() && !m_closed) {
        Entry entry = std::move(m_pending.front());
        m_pending.pop_front();
        m_runningSequence = entry.sequence;
        // Posting and pendingCount need this lock, so other threads can go on queueing while the
        // work runs.
        lock.unlock();
        if (entry.task) {
            entry.task();
        } else if (m_handler) {
            m_handler->handleCommand(entry.command);
        }
        lock.lock();
        m_runningSequence = 0;
        m_handledCount = entry.sequence;
        // All posters share the condition, so waking just one could pick a poster whose entry is
        // still pending.
        m_handledCondition.notify_all();
    }
}

void CommandQueue::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_pending.clear();
    m_handledCondition.notify_all();
}

bool CommandQueue::isClosed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
}

size_t CommandQueue::pendingCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending.size();
}

} // namespace zo::kesk
