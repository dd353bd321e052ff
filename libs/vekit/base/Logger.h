#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vekit/base/Destination.h"

namespace zo::logger {

// The one process-wide logger. It hands every line, unchanged, to the
// destinations that were added before it started, and only while it is
// started; lines logged while stopped are dropped, never kept for later.
//
// Destinations are added, and the logger started and stopped, on the main
// thread only; log and logf may be called from any thread but a real-time
// one, which reports through RealtimeLog instead. While started, the logger's
// own thread turns those reports into lines.
class Logger {
public:
    // Longest formatted line, in characters (a 255-byte buffer).
    static constexpr size_t kMaxLineLength = 254;

    static Logger& instance();

    // Takes the destination over. Throws std::logic_error while started,
    // leaving the list unchanged and the destination with the caller.
    void addDestination(std::unique_ptr<Destination>&& destination);

    // Starts every destination in the order added, then the real-time log
    // drain; nothing when started.
    void start();
    // Drains the real-time log a last time, then stops every destination in
    // the order added; nothing when stopped.
    void stop();
    bool isStarted() const { return m_started.load(std::memory_order_acquire); }

    void log(const std::string& line);
    // printf-style; the result is cut to kMaxLineLength characters and
    // nothing is added to it, not even a line end.
    void logf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    // Formats one line by printf rules, cut to kMaxLineLength characters;
    // empty when the format cannot be applied.
    static std::string formatLine(const char* fmt, va_list args);

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

private:
    Logger() = default;
    ~Logger();

    void startDrain();
    void stopDrain();

    std::atomic<bool> m_started { false };
    std::vector<std::unique_ptr<Destination>> m_destinations;

    // The thread that drains the real-time log while the logger runs.
    std::thread m_drainThread;
    std::mutex m_drainMutex;
    std::condition_variable m_drainWake;
    bool m_drainStopping = false;
};

} // namespace zo::logger
