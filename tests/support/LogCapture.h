#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

// Collects the process logger's lines while it lives. Its destination is
// added once per process, also when other tests already started the logger;
// the logger is left running or stopped as it was found. Lines logged, and
// real-time events reported, before the capture was made are dropped.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines logged since the last take, in order.
    std::vector<std::string> take();

    // How many lines logged since the last take hold needle; takes nothing.
    int count(const std::string& needle) const;

    // Waits until a line logged since the last take holds needle, for lines
    // logged by other threads; false when timeout passes first.
    bool waitFor(const std::string& needle, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    bool m_startedHere = false;
};

} // namespace testing_support
