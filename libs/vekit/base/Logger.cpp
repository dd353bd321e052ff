/*
 * Passes each line to the destinations on the calling thread, and runs one thread that empties the
 * real-time log. start() starts the destinations before it sets the flag that lets log() through;
 * stop() clears that flag last, so lines logged during the final drain still reach running
 * destinations. m_drainMutex guards only the drain thread's stop flag, not the destination list.
 */
#include "vekit/base/Logger.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>

#include "vekit/base/DrainPace.h"
#include "vekit/base/RealtimeLog.h"

namespace zo::logger {

Logger& Logger::instance()
{
    static Logger logger;
    return logger;
}

Logger::~Logger()
{
    // Destroying a std::thread that is still joinable would terminate the process.
    stopDrain();
    // Released last-added first, without stopping them.
    while (!m_destinations.empty()) {
        m_destinations.pop_back();
    }
}

void Logger::addDestination(std::unique_ptr<Destination>&& destination)
{
    if (isStarted()) {
        throw std::logic_error("cannot add new destination to started zo::logger::Logger");
    }
    m_destinations.push_back(std::move(destination));
}

void Logger::start()
{
    if (isStarted()) {
        return;
    }
    for (auto& destination : m_destinations) {
        destination->start();
    }
    m_started.store(true, std::memory_order_release);
    startDrain();
}

void Logger::stop()
{
    if (!isStarted()) {
        return;
    }
    stopDrain();
    // The drain thread has been joined, so this pass runs alone and picks up what was reported
    // since its last one.
    RealtimeLog::drain();
    for (auto& destination : m_destinations) {
        destination->stop();
    }
    m_started.store(false, std::memory_order_release);
}

void Logger::log(const std::string& line)
{
    if (!isStarted()) {
        return;
    }
    for (auto& destination : m_destinations) {
        destination->log(line);
    }
}

// Nothing is added to a line; only a cut line's last character becomes the
// line end the whole line ended with.
std::string Logger::formatLine(const char* fmt, va_list args)
{
    char buffer[kMaxLineLength + 1];
    va_list again;
    // The first vsnprintf uses up args, so the second pass for a cut line needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    if (length < 0) {
        va_end(again);
        return std::string();
    }
    std::string line(buffer);
    // length is what the whole text needs, not what fitted: 300 means that 254 characters were
    // kept.
    if (static_cast<size_t>(length) > kMaxLineLength) {
        // A cut line keeps the line end it was written with, or it would run
        // into the next one.
        std::string whole(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(whole.data(), whole.size(), fmt, again);
        if (whole[static_cast<size_t>(length) - 1] == '\n') {
            line.back() = '\n';
        }
    }
    va_end(again);
    return line;
}

void Logger::logf(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string line = formatLine(fmt, args);
    va_end(args);
    log(line);
}

void Logger::startDrain()
{
    {
        std::lock_guard<std::mutex> lock(m_drainMutex);
        // stopDrain() leaves this true, and a restarted thread would end at once.
        m_drainStopping = false;
    }
    m_drainThread = std::thread([this] {
        DrainPace pace;
        auto wait = DrainPace::kQuick;
        std::unique_lock<std::mutex> lock(m_drainMutex);
        while (!m_drainStopping) {
            m_drainWake.wait_for(lock, wait);
            if (m_drainStopping) {
                break;
            }
            // Draining without the mutex lets stopDrain() set its flag meanwhile. Its notification
            // may then find nobody waiting, but the loop condition sees the flag.
            lock.unlock();
            wait = pace.next(RealtimeLog::drain());
            lock.lock();
        }
    });
}

void Logger::stopDrain()
{
    if (!m_drainThread.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_drainMutex);
        m_drainStopping = true;
    }
    m_drainWake.notify_all();
    m_drainThread.join();
}

} // namespace zo::logger
