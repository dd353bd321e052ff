#include "app/shell/application/EndWatchdog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/ui/DisplayCallGate.h"
#include "vekit/base/Logger.h"
#include "vekit/base/ProgressBeat.h"
#include "vekit/base/UserLine.h"

namespace zo::kesk {

namespace {

double seconds(std::chrono::milliseconds bound)
{
    return std::chrono::duration<double>(bound).count();
}

// How often the take-over is tried while the main thread runs between its
// driver calls (a frame's swap is a few milliseconds of each frame).
constexpr std::chrono::milliseconds kTakeOverTry { 1 };

} // namespace

EndWatchdog::Bounds EndWatchdog::boundsFor(Cause cause)
{
    using std::chrono::milliseconds;
    // The display gone: the process ends within 2 s of the loss, a save
    // included, on whichever thread (nobody can see a slow end's progress).
    // A quit signal: an idle loop turns at least every quarter second, an
    // end under way makes a step, a write or a piece of the catalog in far
    // less than its bound however busy the machine; the ceiling is for
    // progress that never ends (a loop that turns without ending, a queue
    // that never empties).
    if (cause == Cause::kDisplayGone)
        return { milliseconds(500), milliseconds(1500), milliseconds(1800), milliseconds(1800) };
    return { milliseconds(2000), milliseconds(3500), milliseconds(4500), milliseconds(40000) };
}

EndWatchdog::Clock EndWatchdog::Clock::steady()
{
    return { [] { return std::chrono::steady_clock::now(); }, std::chrono::milliseconds(100) };
}

EndWatchdog::EndWatchdog(zo::platform::ui::DisplayCallGate& gate, EndProcess endProcess, Clock clock)
    : m_gate(gate)
    , m_endProcess(std::move(endProcess))
    , m_clock(std::move(clock))
{
    m_thread = std::thread([this] { run(); });
}

EndWatchdog::~EndWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void EndWatchdog::ask(Cause cause)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const Bounds bounds = boundsFor(cause);
        const TimePoint now = m_clock.now();
        if (!m_askedAt) {
            m_askedAt = now;
            m_bounds = bounds;
            m_cause = cause;
            // Only what progresses from here on counts.
            m_beats = zo::vekit::ProgressBeat::count();
            m_progressedAt.reset();
        } else if (bounds.answer < m_bounds->answer) {
            // Bounds from the first ask, the shorter ones of the new cause.
            const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_askedAt);
            m_bounds = Bounds { since + bounds.answer, since + bounds.takeOver,
                std::min(m_bounds->end, since + bounds.end), std::min(m_bounds->ceiling, since + bounds.ceiling) };
            m_cause = cause;
        }
    }
    m_changed.notify_all();
}

void EndWatchdog::mainThreadEnds()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_endBegan)
            m_endBegan = m_clock.now();
    }
    m_changed.notify_all();
}

void EndWatchdog::setSave(std::function<void()> save)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_save = std::move(save);
}

void EndWatchdog::endProcessNow(int status)
{
    zo::logger::Logger::instance().stop();
    std::fflush(stdout);
    std::_Exit(status);
}

void EndWatchdog::end(std::unique_lock<std::mutex>& lock, int status)
{
    lock.unlock();
    m_endProcess(status);
}

void EndWatchdog::lookAtProgress(TimePoint now)
{
    const std::uint64_t beats = zo::vekit::ProgressBeat::count();
    if (beats != m_beats) {
        m_beats = beats;
        m_progressedAt = now;
    }
}

EndWatchdog::TimePoint EndWatchdog::quietSince() const
{
    if (m_cause == Cause::kDisplayGone || !m_progressedAt)
        return *m_askedAt;
    return std::max(*m_askedAt, *m_progressedAt);
}

EndWatchdog::TimePoint EndWatchdog::cutAt() const
{
    return std::min(quietSince() + m_bounds->end, *m_askedAt + m_bounds->ceiling);
}

std::chrono::nanoseconds EndWatchdog::lookUntil(TimePoint now, TimePoint deadline) const
{
    return std::clamp(
        std::chrono::nanoseconds(deadline - now), std::chrono::nanoseconds(0), std::chrono::nanoseconds(m_clock.look));
}

void EndWatchdog::run()
{
    auto& logger = zo::logger::Logger::instance();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stop || m_askedAt || m_endBegan; });
    while (!m_stop) {
        const TimePoint now = m_clock.now();
        if (m_askedAt)
            lookAtProgress(now);
        // A slow end is told, so that nobody kills what still saves.
        const std::optional<TimePoint> beganAt = m_askedAt ? m_askedAt : m_endBegan;
        const bool slowQuit = !m_askedAt || m_cause == Cause::kQuitSignal;
        if (m_endBegan && slowQuit && !m_savingSaid && now >= *beganAt + kSavingNotice) {
            m_savingSaid = true;
            zo::vekit::userLine("Turnova DJ is saving the session and the library before it ends\n");
        }
        if (!m_askedAt) {
            // An end nobody asked (the window closed): told, never cut.
            m_changed.wait_for(lock, m_clock.look, [this] { return m_stop || m_askedAt; });
            continue;
        }
        const Bounds bounds = *m_bounds;
        if (m_endBegan) {
            if (now >= cutAt()) {
                if (m_cause == Cause::kDisplayGone) {
                    logger.logf("The end did not finish within %.1f s; Turnova DJ ends now\n", seconds(bounds.end));
                    zo::vekit::userLine(
                        "Turnova DJ's end did not finish within %.1f s of the display's loss; it ends now\n",
                        seconds(bounds.end));
                } else if (now >= *m_askedAt + bounds.ceiling) {
                    logger.logf("The end did not finish within %.0f s, the longest an end may take; Turnova DJ ends "
                                "now\n",
                        seconds(bounds.ceiling));
                    zo::vekit::userLine(
                        "Turnova DJ's end did not finish within %.0f s; it ends now, its save unfinished\n",
                        seconds(bounds.ceiling));
                } else {
                    logger.logf("The end made no progress for %.1f s; Turnova DJ ends now\n", seconds(bounds.end));
                    zo::vekit::userLine(
                        "Turnova DJ's end made no progress for %.1f s; it ends now, its save unfinished\n",
                        seconds(bounds.end));
                }
                end(lock, 1);
                return;
            }
            // Looks for progress now and then, and at the cut's time exactly.
            m_changed.wait_for(lock, lookUntil(now, cutAt()), [this] { return m_stop; });
            continue;
        }
        if (now < quietSince() + bounds.answer) {
            m_changed.wait_for(
                lock, lookUntil(now, quietSince() + bounds.answer), [this] { return m_stop || m_endBegan; });
            continue;
        }
        const bool quit = m_cause == Cause::kQuitSignal;
        if (!m_save) {
            // The start: nothing of the session runs yet, so nothing is lost.
            if (quit)
                logger.logf("Quit requested during the start; Turnova DJ ends\n");
            end(lock, quit ? 0 : 1);
            return;
        }
        if (m_gate.takeOver()) {
            logger.logf("The main thread did not answer within %.1f s: it is held in the display's driver; the "
                        "session is saved without it\n",
                seconds(bounds.answer));
            if (saveWithoutMainThread(lock)) {
                logger.logf("session saved\n");
                zo::vekit::userLine("Turnova DJ's main thread did not answer; the session was saved without it\n");
            } else {
                logger.logf(
                    "The session's save did not finish within %.1f s; Turnova DJ ends now\n", seconds(bounds.end));
                zo::vekit::userLine("Turnova DJ's main thread did not answer and the session's save did not finish; "
                                    "it ends now\n");
            }
            end(lock, 1);
            return;
        }
        if (now >= std::min(quietSince() + bounds.takeOver, *m_askedAt + bounds.ceiling)) {
            logger.logf("The main thread did not answer within %.1f s; Turnova DJ ends without saving the session "
                        "(its last periodic save stands)\n",
                seconds(bounds.takeOver));
            zo::vekit::userLine("Turnova DJ's main thread did not answer within %.1f s; it ends without saving the "
                                "session (its last periodic save stands)\n",
                seconds(bounds.takeOver));
            end(lock, 1);
            return;
        }
        m_changed.wait_for(lock, std::min(m_clock.look, kTakeOverTry), [this] { return m_stop || m_endBegan; });
    }
}

bool EndWatchdog::saveWithoutMainThread(std::unique_lock<std::mutex>& lock)
{
    // The main thread stays in the driver: the session is this thread's.
    // The save runs on a thread of its own, left to the process's end
    // should it stall (each file is written whole or not at all); it goes
    // on while it progresses, as an end on the main thread does.
    struct SaveDone {
        std::mutex mutex;
        bool done = false;
    };
    const std::function<void()> save = m_save;
    auto saveDone = std::make_shared<SaveDone>();
    lock.unlock();
    std::thread([save, saveDone] {
        save();
        std::lock_guard<std::mutex> doneLock(saveDone->mutex);
        saveDone->done = true;
    }).detach();
    for (;;) {
        std::this_thread::sleep_for(m_clock.look);
        {
            std::lock_guard<std::mutex> doneLock(saveDone->mutex);
            if (saveDone->done) {
                lock.lock();
                return true;
            }
        }
        lock.lock();
        const TimePoint now = m_clock.now();
        lookAtProgress(now);
        if (now >= cutAt())
            return false;
        lock.unlock();
    }
}

} // namespace zo::kesk
