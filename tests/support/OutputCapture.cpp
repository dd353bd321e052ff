/*
 * Points the stream's descriptor at a temporary file and later restores it from a saved duplicate.
 * m_saved also tells the state: not negative while redirected, -1 once stop() has run. The file
 * stays open until destruction, so the text can still be read after stop().
 */
#include "tests/support/OutputCapture.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace testing_support {

OutputCapture::OutputCapture(std::FILE* stream)
    : m_stream(stream)
    , m_target(::fileno(stream))
{
    // Earlier buffered output must reach the old target, or it would land in the capture.
    flush();
    m_file = std::tmpfile();
    m_saved = ::dup(m_target);
    if (m_file == nullptr || m_saved < 0 || ::dup2(::fileno(m_file), m_target) < 0) {
        // Copied before the cleanup, whose calls may change errno. The destructor does not run
        // when the constructor throws, so both handles are released here.
        const std::string reason = std::strerror(errno);
        if (m_saved >= 0) {
            ::close(m_saved);
        }
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
        throw std::runtime_error(
            "OutputCapture: unable to redirect descriptor " + std::to_string(m_target) + ": " + reason);
    }
}

OutputCapture::~OutputCapture()
{
    stop();
    std::fclose(m_file);
}

void OutputCapture::flush() const
{
    // Standard C++ streams are synchronised with C's, so C's buffer holds
    // what they wrote.
    (m_stream == stdout ? std::cout : std::cerr).flush();
    std::fflush(m_stream);
}

std::string OutputCapture::text() const
{
    if (m_saved >= 0) {
        flush();
    }
    // Read by offset: the shared file position is where the writers are.
    std::string text;
    char buffer[4096];
    for (;;) {
        // The length read so far is the next offset: after 4096 bytes, reading goes on at 4096.
        const ssize_t n = ::pread(::fileno(m_file), buffer, sizeof buffer, static_cast<off_t>(text.size()));
        if (n <= 0) {
            return text;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
}

bool OutputCapture::waitFor(const std::string& needle, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Looks before checking the deadline, so even a zero timeout searches once.
        if (text().find(needle) != std::string::npos) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string OutputCapture::stop()
{
    if (m_saved >= 0) {
        // Must come before the descriptor is restored, or buffered text would miss the file.
        flush();
        ::dup2(m_saved, m_target);
        ::close(m_saved);
        m_saved = -1;
    }
    return text();
}

} // namespace testing_support
