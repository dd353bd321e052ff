#include "app/shell/application/EndWatchdog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/ui/DisplayCallGate.h"
#include "vekit/base/Logger.h"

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
    // The display gone: the process ends within 2 s, a save included, on
    // whichever thread (nobody can see a slow end's progress). A quit
    // signal: within 5 s, while an idle loop turns at least every quarter
    // second; an end under way on the main thread, which saves more, is cut
    // only at 4.5 s, and not while it still writes.
    if (cause == Cause::kDisplayGone)
        return { milliseconds(500), milliseconds(1500), milliseconds(1800) };
    return { milliseconds(2000), milliseconds(3500), milliseconds(4500) };
}

EndWatchdog::EndWatchdog(zo::platform::ui::DisplayCallGate& gate, EndProcess endProcess)
    : m_gate(gate)
    , m_endProcess(std::move(endProcess))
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
        if (!m_askedAt) {
            m_askedAt = std::chrono::steady_clock::now();
            m_bounds = bounds;
            m_cause = cause;
        } else if (bounds.answer < m_bounds->answer) {
            // Bounds from the first ask, the shorter ones of the new cause.
            const auto since
                = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *m_askedAt);
            m_bounds = Bounds { since + bounds.answer, since + bounds.takeOver,
                std::min(m_bounds->end, since + bounds.end) };
            m_cause = cause;
        }
    }
    m_changed.notify_all();
}

void EndWatchdog::mainThreadEnds()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mainThreadEnds = true;
    }
    m_changed.notify_all();
}

void EndWatchdog::endProgressed()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progressedAt = std::chrono::steady_clock::now();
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

void EndWatchdog::end(std::unique_lock<std::mutex>& lock, int status, const char* line)
{
    if (line != nullptr)
        zo::logger::Logger::instance().logf("%s\n", line);
    lock.unlock();
    m_endProcess(status);
}

void EndWatchdog::run()
{
    auto& logger = zo::logger::Logger::instance();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stop || m_askedAt.has_value(); });
    while (!m_stop) {
        const auto now = std::chrono::steady_clock::now();
        const auto askedAt = *m_askedAt;
        const Bounds bounds = *m_bounds;
        if (m_mainThreadEnds) {
            // A gone display's end keeps its bound, files still written or not.
            const bool extends = m_cause == Cause::kQuitSignal && m_progressedAt.has_value();
            const auto cut = (extends ? std::max(askedAt, *m_progressedAt) : askedAt) + bounds.end;
            if (now >= cut) {
                logger.logf("The end did not finish within %.1f s%s; Turnova DJ ends now\n", seconds(bounds.end),
                    extends ? " of its last written file" : "");
                end(lock, 1, nullptr);
                return;
            }
            const auto progressed = m_progressedAt;
            m_changed.wait_until(lock, cut, [this, progressed] { return m_stop || m_progressedAt != progressed; });
            continue;
        }
        if (now < askedAt + bounds.answer) {
            m_changed.wait_until(lock, askedAt + bounds.answer,
                [this, &bounds] { return m_stop || m_mainThreadEnds || m_bounds->answer != bounds.answer; });
            continue;
        }
        const bool quit = m_cause == Cause::kQuitSignal;
        if (!m_save) {
            // The start: nothing of the session runs yet, so nothing is lost.
            end(lock, quit ? 0 : 1, quit ? "Quit requested during the start; Turnova DJ ends" : nullptr);
            return;
        }
        if (m_gate.takeOver()) {
            // The main thread stays in the driver: the session is this thread's.
            const std::function<void()> save = m_save;
            logger.logf("The main thread did not answer within %.1f s: it is held in the display's driver; the "
                        "session is saved without it\n",
                seconds(bounds.answer));
            lock.unlock();
            // The save gets until the end bound: a thread of its own, left
            // to the process's end should it not finish (each file is
            // written whole or not at all).
            struct SaveDone {
                std::mutex mutex;
                std::condition_variable finished;
                bool done = false;
            };
            auto saveDone = std::make_shared<SaveDone>();
            std::thread([save, saveDone] {
                save();
                std::lock_guard<std::mutex> doneLock(saveDone->mutex);
                saveDone->done = true;
                saveDone->finished.notify_all();
            }).detach();
            bool saved = false;
            {
                std::unique_lock<std::mutex> doneLock(saveDone->mutex);
                saved = saveDone->finished.wait_until(
                    doneLock, askedAt + bounds.end, [&saveDone] { return saveDone->done; });
            }
            if (saved)
                logger.logf("session saved\n");
            else
                logger.logf(
                    "The session's save did not finish within %.1f s; Turnova DJ ends now\n", seconds(bounds.end));
            lock.lock();
            end(lock, 1, nullptr);
            return;
        }
        if (now >= askedAt + bounds.takeOver) {
            logger.logf("The main thread did not answer within %.1f s; Turnova DJ ends without saving the session "
                        "(its last periodic save stands)\n",
                seconds(bounds.takeOver));
            end(lock, 1, nullptr);
            return;
        }
        m_changed.wait_for(lock, kTakeOverTry, [this] { return m_stop || m_mainThreadEnds; });
    }
}

} // namespace zo::kesk
