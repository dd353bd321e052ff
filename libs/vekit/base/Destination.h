#pragma once

#include <string>

namespace zo::logger {

// A sink for log lines. Each destination absorbs its own failures: none of
// its operations lets an exception reach the logger.
class Destination {
public:
    virtual ~Destination() = default;

    // Opens the sink; called once for each start of the logger.
    virtual void start() = 0;
    // Closes the sink; called once for each stop of the logger.
    virtual void stop() = 0;
    // Takes one line, exactly as formatted. Called from any thread, so it
    // must be safe to call concurrently.
    virtual void log(const std::string& line) = 0;
};

} // namespace zo::logger
