/*
 * Holds one append-mode file behind a mutex, so start, stop and log can come from different
 * threads. A null m_file means closed.
 */
#include "vekit/base/FileDestination.h"

#include <cerrno>
#include <cstring>

#include "vekit/base/RegularFile.h"

namespace zo::logger {

FileDestination::FileDestination(std::string path)
    : m_path(std::move(path))
{
}

FileDestination::~FileDestination()
{
    if (m_file) {
        std::fclose(m_file);
    }
}

void FileDestination::start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second start keeps the file already open instead of leaking it.
    if (m_file) {
        return;
    }
    m_file = zo::vekit::openRegularStdioFile(m_path, "a");
    if (!m_file) {
        std::fprintf(
            stderr, "cannot open log file %s: %s\n", m_path.c_str(), zo::vekit::describeOpenError(errno).c_str());
    }
}

void FileDestination::stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file) {
        std::fclose(m_file);
        // Cleared so that the destructor does not close it again and start can reopen it.
        m_file = nullptr;
    }
}

void FileDestination::log(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file) {
        std::fwrite(line.data(), 1, line.size(), m_file);
        std::fflush(m_file);
    }
}

} // namespace zo::logger
