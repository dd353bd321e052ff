#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "vekit/base/Destination.h"

namespace zo::logger {

// Appends each line to a file, opened on start and closed on stop. A file
// that cannot be opened is reported once on standard error and its lines
// are dropped.
class FileDestination : public Destination {
public:
    explicit FileDestination(std::string path);
    ~FileDestination() override;

    void start() override;
    void stop() override;
    void log(const std::string& line) override;

private:
    std::string m_path;
    std::FILE* m_file = nullptr;
    std::mutex m_mutex;
};

} // namespace zo::logger
