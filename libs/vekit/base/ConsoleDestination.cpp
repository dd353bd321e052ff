#include "vekit/base/ConsoleDestination.h"

namespace zo::logger {

ConsoleDestination::ConsoleDestination(std::FILE* stream)
    : m_stream(stream)
{
}

void ConsoleDestination::stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fflush(m_stream);
}

void ConsoleDestination::log(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fwrite(line.data(), 1, line.size(), m_stream);
    // A stream into a file or pipe is fully buffered: without the flush the
    // last lines before a crash or a kill would never reach it.
    std::fflush(m_stream);
}

} // namespace zo::logger
