#include "vekit/base/Logger.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>

namespace zo::logger {

Logger& Logger::instance()
{
    static Logger logger;
    return logger;
}

Logger::~Logger()
{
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
}

void Logger::stop()
{
    if (!isStarted()) {
        return;
    }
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

void Logger::logf(const char* fmt, ...)
{
    char buffer[kMaxLineLength + 1];
    va_list args;
    va_start(args, fmt);
    const int written = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    if (written < 0) {
        return;
    }
    log(std::string(buffer));
}

} // namespace zo::logger
