#pragma once

#include <cstdio>
#include <mutex>

#include "vekit/base/Destination.h"

namespace zo::logger {

// Writes each line to a standard stream (standard error by default), whole,
// so lines from concurrent threads never interleave, and flushed at once.
class ConsoleDestination : public Destination {
public:
    explicit ConsoleDestination(std::FILE* stream = stderr);

    void start() override { }
    void stop() override;
    void log(const std::string& line) override;

private:
    std::FILE* m_stream;
    std::mutex m_mutex;
};

} // namespace zo::logger
