#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "vekit/base/String.h"

namespace zo::vekit {

// Writes whole files on a thread of its own, so that a slow or full disk
// never holds the main thread. The main thread hands over a path and the
// finished bytes (a snapshot made where the data lives); each file is written
// atomically (writeTextFileAtomically: a temporary beside it, flushed to
// disk, renamed over the old one; a file that already holds the bytes is left
// as it is), in submission order. A queued write not yet
// begun is replaced by a later one of the same path. Outcomes are not told
// through callbacks: the main thread takes them (takeOutcome) when it next
// looks, so its own state is touched on its own thread only. The thread is
// started by the constructor and joined by the destructor, after the writes
// still queued.
class BackgroundFileWriter {
public:
    struct Outcome {
        bool written = false;
        // errno of a failed write (EIO when the system gave none).
        int error = 0;
    };

    // How long flush waits by default for a disk that does not answer.
    static constexpr std::chrono::milliseconds kFlushBound { 10000 };
    // How long drain waits for a disk on which no write ends: a slow disk
    // ends a write now and then and is waited for; one that gives no answer
    // for this long (a hung network share) is given up.
    static constexpr std::chrono::milliseconds kStallBound { 60000 };

    // Seconds on a steady clock; a test gives its own.
    using Clock = std::function<double()>;
    // Files still queued or being written.
    using DrainReport = std::function<void(std::size_t filesLeft)>;

    BackgroundFileWriter();
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    // Queues the bytes for path. owner names the writer in the one log line
    // of a failure.
    void submit(const String& path, std::string bytes, const char* owner);
    // Queues the removal of path, after the writes queued before it; a
    // queued write of path is dropped (it would only be removed).
    void submitRemoval(const String& path);

    // The outcome of the last write of path that ended since the last take;
    // empty when none ended.
    std::optional<Outcome> takeOutcome(const String& path);
    // Whether a write of path is queued or under way.
    bool isPending(const String& path) const;

    // Waits until everything submitted so far has been written (or has
    // failed), at most bound. False, with one log line, when the disk did not
    // finish in time: what is left is still written afterwards. During a
    // quit (setQuitRule) it waits as drain does instead.
    bool flush(std::chrono::milliseconds bound = kFlushBound);
    // The wait of a quit: until everything submitted so far has been written
    // or has failed, however long that takes while writes keep ending. False
    // once no write ended for stallBound, with one log line naming the files
    // not written (what is left stays queued).
    bool drain(std::chrono::milliseconds stallBound = kStallBound, const Clock& clock = {});
    // How every wait of a quit waits: as drain does, on this clock and stall
    // bound. A quit may end the process right after any wait, the saves'
    // own flushes included, so none of them gives up on a disk that still
    // writes.
    struct QuitRule {
        Clock clock;
        std::chrono::milliseconds stallBound = kStallBound;
    };
    // While set, flush waits by the rule; empty: by its own bound.
    void setQuitRule(std::optional<QuitRule> rule);
    // While set, a flush or drain that has waited a second calls report, on
    // its own thread, then about once a second, with the files left (a quit
    // shows them). Empty: none.
    void setWaitReport(DrainReport report);

    // Writes that ended (written or failed), and queued ones another
    // submission replaced; for tests and the log.
    unsigned long writesEnded() const;
    unsigned long writesReplaced() const;
    // Writes and removals that failed since the writer began.
    unsigned long writesFailed() const;

private:
    struct Job {
        std::string path;
        // Empty for a removal.
        std::optional<std::string> bytes;
        const char* owner = "";
    };

    void run();
    static Outcome perform(const Job& job);
    bool isIdleLocked() const { return m_queue.empty() && m_current.empty(); }
    std::size_t filesLeftLocked() const { return m_queue.size() + (m_current.empty() ? 0 : 1); }
    // Calls the wait report without the lock held.
    void reportLocked(std::unique_lock<std::mutex>& lock);
    // The paths not yet written, for the log line of a drain given up.
    std::string unwrittenPathsLocked() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // Told at the end of every write.
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    // The path being written now; empty while idle.
    std::string m_current;
    std::map<std::string, Outcome> m_outcomes;
    unsigned long m_ended = 0;
    unsigned long m_replaced = 0;
    unsigned long m_failed = 0;
    DrainReport m_waitReport;
    std::optional<QuitRule> m_quitRule;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace zo::vekit
