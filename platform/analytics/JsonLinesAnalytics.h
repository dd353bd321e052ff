#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "vekit/base/IAnalyticsClient.h"

namespace zo::platform::analytics {

// The analytics client of this platform: it sends nothing and appends one
// JSON object per line to an events file in the private data folder. Until
// the file's path is known, lines are kept in memory (at most kMaxPending;
// the number dropped beyond that is written as one line once the file is
// known). No key or account is needed.
class JsonLinesAnalytics : public IAnalyticsClient {
public:
    static constexpr size_t kMaxPending = 1000;

    // Lines written before this are flushed to the file now.
    void setEventsFilePath(const std::string& path);
    std::string eventsFilePath() const;

    void startSession() override;
    void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters, bool timed) override;
    void endTimedEvent(const std::string& name) override;
    // Writes straight to the file (or to standard error while no file is
    // known) without waiting for the lock: the process is ending.
    void logError(const char* name, const char* message, const char* detail) noexcept override;

private:
    void emit(const std::string& line);
    // Writes the pending lines (and the dropped count) once the path is known.
    void flushLocked();
    bool appendToFile(const std::string& path, const std::string& text);

    mutable std::mutex m_mutex;
    std::string m_path;
    std::deque<std::string> m_pending;
    size_t m_dropped = 0;
};

} // namespace zo::platform::analytics
