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

std::string Logger::formatLine(const char* fmt, va_list args)
{
    char buffer[kMaxLineLength + 1];
    if (std::vsnprintf(buffer, sizeof buffer, fmt, args) < 0) {
        return std::string();
    }
    return std::string(buffer);
}

void Logger::logf(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string line = formatLine(fmt, args);
    va_end(args);
    log(line);
}

} // namespace zo::logger
