/*
 * Writes and removes files on one thread of its own, so that callers only queue work and do not
 * wait for the disk. Jobs pass from the queue to run(), which performs them one at a time without
 * the lock, then records the outcome and wakes whoever waits for progress. One mutex guards the
 * queue, the current path, the outcomes and the counters. Waiting callers either limit the whole
 * wait or only the time without a finished job.
 */
#include "vekit/base/BackgroundFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "vekit/base/AtomicFileWriter.h"
#include "vekit/base/Logger.h"
#include "vekit/base/ProgressBeat.h"

namespace zo::vekit {

namespace {

// How often a drain looks at its clock while no write ends.
constexpr std::chrono::milliseconds kDrainPoll { 100 };
constexpr double kDrainReportSeconds = 1.0;
// Paths named in the log line of a drain given up.
constexpr std::size_t kNamedPaths = 10;

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// run() starts at once and uses the mutex, the queue and the conditions, so m_thread has to be
// declared after them.
BackgroundFileWriter::BackgroundFileWriter()
    : m_thread([this] { run(); })
{
}

// Blocks until everything queued has been performed, however long the disk takes, because run()
// returns only on an empty queue.
BackgroundFileWriter::~BackgroundFileWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

// A newer text takes over the queue place of an unstarted write to the same path: A1, B, A2 leaves
// A2, B. A write already under way has left the queue, so the new one is queued and follows it. A
// queued removal is not matched either; the write goes in behind it and the file exists in the
// end.
void BackgroundFileWriter::submit(const String& path, std::string bytes, const char* owner)
{
    {
        std::lock_guard lock(m_mutex);
        const std::string key = path.toStdString();
        const auto queued = std::find_if(
            m_queue.begin(), m_queue.end(), [&key](const Job& job) { return job.path == key && job.bytes; });
        if (queued != m_queue.end()) {
            queued->bytes = std::move(bytes);
            queued->owner = owner;
            ++m_replaced;
            // No wake is needed: the job was announced when it was first queued.
            return;
        }
        m_queue.push_back(Job { key, std::move(bytes), owner });
    }
    m_wake.notify_one();
}

void BackgroundFileWriter::submitRemoval(const String& path)
{
    {
        std::lock_guard lock(m_mutex);
        const std::string key = path.toStdString();
        const auto before = m_queue.size();
        // Drops queued writes and earlier removals of this path, since the new removal would undo
        // them. Thus a path has at most one queued removal, with at most one write after it. A
        // write under way is left alone and the removal runs after it.
        std::erase_if(m_queue, [&key](const Job& job) { return job.path == key; });
        m_replaced += before - m_queue.size();
        m_queue.push_back(Job { key, std::nullopt, "" });
    }
    m_wake.notify_one();
}

// Hands out each outcome once; until another write to the path ends, the next call answers
// nothing. An outcome not taken is overwritten by the next one, and removals leave none.
std::optional<BackgroundFileWriter::Outcome> BackgroundFileWriter::takeOutcome(const String& path)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_outcomes.find(path.toStdString());
    if (found == m_outcomes.end()) {
        return std::nullopt;
    }
    const Outcome outcome = found->second;
    m_outcomes.erase(found);
    return outcome;
}

bool BackgroundFileWriter::isPending(const String& path) const
{
    std::lock_guard lock(m_mutex);
    const std::string key = path.toStdString();
    // The job being performed is no longer in the queue, so its path is checked separately.
    return m_current == key
        || std::any_of(m_queue.begin(), m_queue.end(), [&key](const Job& job) { return job.path == key; });
}

// With a quit rule set, the bound is ignored and drain() decides. Otherwise the wait ends at the
// bound, waking each second to report: 2500 ms gives reports at about 1000 and 2000 ms. False
// cancels nothing; the thread goes on writing.
bool BackgroundFileWriter::flush(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    if (m_quitRule) {
        const QuitRule rule = *m_quitRule;
        // drain() locks the mutex itself, so it must be free by then; the rule was copied for that
        // reason.
        lock.unlock();
        return drain(rule.stallBound, rule.clock);
    }
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + bound;
    auto nextReport = start + std::chrono::seconds(1);
    bool done = isIdleLocked();
    while (!done) {
        done = m_idle.wait_until(lock, std::min(end, nextReport), [this] { return isIdleLocked(); });
        const auto now = std::chrono::steady_clock::now();
        if (done || now >= end)
            break;
        if (now >= nextReport) {
            nextReport = now + std::chrono::seconds(1);
            reportLocked(lock);
            // The report ran without the lock, and the last write may have ended meanwhile.
            done = isIdleLocked();
        }
    }
    if (!done) {
        zo::logger::Logger::instance().logf(
            "BackgroundFileWriter: files still unwritten after %lld ms: %zu; they are written when the disk answers\n",
            static_cast<long long>(bound.count()), filesLeftLocked());
    }
    return done;
}

// Limits the time between two finished jobs, not the total: with a bound of 10 s, five writes of 6
// s each pass, while a single one that takes 10 s or more can end the drain. The clock is called
// with the mutex held, so it must not call back into this object.
bool BackgroundFileWriter::drain(std::chrono::milliseconds stallBound, const Clock& clock)
{
    const Clock now = clock ? clock : Clock(steadySeconds);
    const double stallSeconds = std::chrono::duration<double>(stallBound).count();
    const double start = now();
    double lastEnd = start;
    double nextReport = start + kDrainReportSeconds;
    std::unique_lock lock(m_mutex);
    unsigned long ended = m_ended;
    while (!isIdleLocked()) {
        // The wait is short and in real time because the clock passed in may run differently; the
        // stall is measured on that clock alone.
        m_idle.wait_for(lock, kDrainPoll, [this, ended] { return m_ended != ended || isIdleLocked(); });
        if (isIdleLocked())
            break;
        const double time = now();
        // Any finished job, even a failed one, starts the stall time afresh.
        if (m_ended != ended) {
            ended = m_ended;
            lastEnd = time;
        } else if (time - lastEnd >= stallSeconds) {
            zo::logger::Logger::instance().logf(
                "BackgroundFileWriter: no write ended for %.0f s; %zu files not written: %s\n", time - lastEnd,
                filesLeftLocked(), unwrittenPathsLocked().c_str());
            return false;
        }
        if (time >= nextReport) {
            nextReport = time + kDrainReportSeconds;
            reportLocked(lock);
        }
    }
    return true;
}

void BackgroundFileWriter::setQuitRule(std::optional<QuitRule> rule)
{
    std::lock_guard lock(m_mutex);
    m_quitRule = std::move(rule);
}

void BackgroundFileWriter::setWaitReport(DrainReport report)
{
    std::lock_guard lock(m_mutex);
    m_waitReport = std::move(report);
}

// Call with the lock held; it is held again on return. The report runs unlocked so that the writer
// can go on and the callback may query this object, which means that state read before the call
// may be out of date after it.
void BackgroundFileWriter::reportLocked(std::unique_lock<std::mutex>& lock)
{
    if (!m_waitReport)
        return;
    const DrainReport report = m_waitReport;
    const std::size_t left = filesLeftLocked();
    lock.unlock();
    report(left);
    lock.lock();
}

std::string BackgroundFileWriter::unwrittenPathsLocked() const
{
    std::string text = m_current;
    std::size_t named = m_current.empty() ? 0 : 1;
    for (const Job& job : m_queue) {
        if (named == kNamedPaths)
            break;
        text += (text.empty() ? "" : ", ") + job.path + (job.bytes ? "" : " (removal)");
        ++named;
    }
    // With one job under way and 12 queued, the total is 13: ten are named and the text ends in
    // "and 3 more".
    const std::size_t total = m_queue.size() + (m_current.empty() ? 0 : 1);
    if (total > named)
        text += " and " + std::to_string(total - named) + " more";
    return text;
}

// Counts failed removals as well as failed writes.
unsigned long BackgroundFileWriter::writesFailed() const
{
    std::lock_guard lock(m_mutex);
    return m_failed;
}

unsigned long BackgroundFileWriter::writesEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_ended;
}

unsigned long BackgroundFileWriter::writesReplaced() const
{
    std::lock_guard lock(m_mutex);
    return m_replaced;
}

void BackgroundFileWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Stopping alone does not end the loop: the queue is emptied first, so no queued write is
        // lost.
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) {
            return; // stopping, and everything queued is written
        }
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        // Set under the same lock as the removal from the queue, so the path never seems finished
        // in between.
        m_current = job.path;
        // The disk work runs unlocked, so submitting never waits for it.
        lock.unlock();
        const Outcome outcome = perform(job);
        lock.lock();
        m_current.clear();
        if (job.bytes) {
            m_outcomes[job.path] = outcome;
        }
        ++m_ended;
        if (!outcome.written) {
            ++m_failed;
        }
        // Every end: a drain measures the writer's progress by them, and so
        // does the end watchdog.
        m_idle.notify_all();
        ProgressBeat::beat();
    }
}

BackgroundFileWriter::Outcome BackgroundFileWriter::perform(const Job& job)
{
    Outcome outcome;
    // Cleared so that an old error is not reported as this job's; a failure that sets none is
    // reported as EIO.
    errno = 0;
    if (!job.bytes) {
        // A file that is already gone counts as removed.
        outcome.written = std::remove(job.path.c_str()) == 0 || errno == ENOENT;
    } else {
        outcome.written = writeTextFileAtomically(String(job.path.c_str()), *job.bytes);
    }
    if (!outcome.written) {
        outcome.error = errno != 0 ? errno : EIO;
        zo::logger::Logger::instance().logf("%s: unable to %s %s: %s\n", job.bytes ? job.owner : "BackgroundFileWriter",
            job.bytes ? "write" : "remove", job.path.c_str(), std::strerror(outcome.error));
    }
    return outcome;
}

} // namespace zo::vekit
