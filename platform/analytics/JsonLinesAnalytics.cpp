/*
 * Turns analytics calls into JSON lines and appends them to a file, holding them in memory while
 * no path is set or writing fails. Ordinary events go through emit(), which queues the line and
 * tries to flush the whole queue at once under m_mutex. Setting the path flushes what had gathered
 * until then. logError() bypasses the queue and writes its own line directly, so it can land ahead
 * of lines that are still pending.
 */
#include "platform/analytics/JsonLinesAnalytics.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "vekit/base/CurrentTime.h"
#include "vekit/base/JsonQuote.h"
#include "vekit/base/Logger.h"
#include "vekit/base/RegularFile.h"

namespace zo::platform::analytics {

using zo::vekit::jsonQuote;

namespace {

std::string timeField()
{
    char text[48];
    // A time of 1700000000.5 gives "time":1700000000.500000, which is 24 characters and well
    // within the buffer. The field carries no comma, so callers add their own.
    std::snprintf(text, sizeof text, "\"time\":%.6f", zo::vekit::currentTime());
    return text;
}

bool writeAll(int fd, const char* data, size_t size)
{
    // write() may take only part of the data, so the loop goes on from where it stopped. An empty
    // text succeeds without a call.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

bool JsonLinesAnalytics::appendToFile(const std::string& path, const std::string& text)
{
    // Append mode puts each write at the current end of the file, so logError(), with a descriptor
    // of its own, does not overwrite these lines. A new file is readable and writable by its owner
    // alone.
    const int fd = zo::vekit::openRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd < 0) {
        zo::logger::Logger::instance().logf(
            "ERROR: analytics events file %s: %s\n", path.c_str(), zo::vekit::describeOpenError(errno).c_str());
        return false;
    }
    const bool ok = writeAll(fd, text.data(), text.size());
    ::close(fd);
    if (!ok) {
        zo::logger::Logger::instance().logf("ERROR: analytics events file %s: write failed\n", path.c_str());
    }
    return ok;
}

void JsonLinesAnalytics::setEventsFilePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path = path;
    // Flushed under the same lock that set the path, so no newer line can get in ahead of the
    // waiting ones.
    flushLocked();
}

// The caller must hold m_mutex. It is not recursive, so locking it again here would deadlock.
void JsonLinesAnalytics::flushLocked()
{
    if (m_path.empty() || (m_pending.empty() && m_dropped == 0)) {
        return;
    }
    std::string text;
    for (const std::string& line : m_pending) {
        text += line;
    }
    // With 1003 lines emitted before the path is known, the file gets the first 1000 and then a
    // line with the count 3. It comes last because the dropped lines are newer than the kept ones.
    if (m_dropped > 0) {
        text += "{\"type\":\"dropped\",\"count\":" + std::to_string(m_dropped) + "," + timeField() + "}\n";
    }
    // On failure everything stays pending and the next line tries again.
    if (appendToFile(m_path, text)) {
        m_pending.clear();
        m_dropped = 0;
    }
}

std::string JsonLinesAnalytics::eventsFilePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

void JsonLinesAnalytics::emit(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // When the queue is full the new line is given up and the oldest are kept. The flush below
    // still runs, so a file that has become writable again empties the queue.
    if (m_pending.size() >= kMaxPending) {
        ++m_dropped;
    } else {
        m_pending.push_back(line);
    }
    flushLocked();
}

void JsonLinesAnalytics::startSession()
{
    emit("{\"type\":\"sessionStart\"," + timeField() + "}\n");
}

void JsonLinesAnalytics::logEvent(
    const std::string& name, const std::map<std::string, std::string>& parameters, bool timed)
{
    std::string line = "{\"type\":\"event\",\"name\":" + jsonQuote(name) + ",\"parameters\":{";
    bool first = true;
    for (const auto& [key, value] : parameters) {
        // The comma goes before each parameter but the first, so an empty map gives a valid {}.
        // The parameters come out sorted by key, as the map holds them.
        line += first ? "" : ",";
        first = false;
        line += jsonQuote(key) + ":" + jsonQuote(value);
    }
    line += std::string("},\"timed\":") + (timed ? "true" : "false") + "," + timeField() + "}\n";
    emit(line);
}

void JsonLinesAnalytics::endTimedEvent(const std::string& name)
{
    // Just the name and the end time are written; no duration is worked out here, and matching the
    // line to its timed event is left to whoever reads the file.
    emit("{\"type\":\"endTimedEvent\",\"name\":" + jsonQuote(name) + "," + timeField() + "}\n");
}

void JsonLinesAnalytics::logError(const char* name, const char* message, const char* detail) noexcept
{
    try {
        // Null arguments become empty strings, so the line has the same fields whatever the caller
        // knew.
        const std::string line = "{\"type\":\"error\",\"name\":" + jsonQuote(name ? name : "")
            + ",\"message\":" + jsonQuote(message ? message : "") + ",\"exception\":" + jsonQuote(detail ? detail : "")
            + "," + timeField() + "}\n";
        // The lock may be held by the very code that failed; never wait for it.
        std::string path;
        // If another thread holds the lock, the path stays empty and the line goes to standard
        // error, even when a file is set.
        if (m_mutex.try_lock()) {
            path = m_path;
            m_mutex.unlock();
        }
        // A file that cannot be opened leads to standard error too, so the message still has
        // somewhere to go.
        const int fd = path.empty() ? -1 : zo::vekit::openRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
        if (fd >= 0) {
            writeAll(fd, line.data(), line.size());
            ::close(fd);
        } else {
            writeAll(STDERR_FILENO, line.data(), line.size());
        }
    } catch (...) {
    }
}

} // namespace zo::platform::analytics
