#pragma once

#include <ctime>
#include <string>

namespace zo::vekit {

// Renames a file that cannot be read to "<path>.unreadable-<time>" (UTC,
// "2026-12-15T16:53:12"; ".2", ".3", ... after it when that name is taken),
// so that the next save, which writes the whole file, does not overwrite
// what a user or a repair could still use. A folder where a file should be
// is moved the same way. Older copies kept aside stay.
struct FileAside {
    bool moved = false;
    // The name tried last (the new name when moved).
    std::string aside;
    // Why it was not moved: the rename's error or "no free name".
    std::string error;
};
FileAside moveFileAside(const std::string& path);

// The time the names above carry; tests set it to name the copies in advance.
class FileAsideTime {
public:
    explicit FileAsideTime(std::time_t fixed);
    ~FileAsideTime();
    FileAsideTime(const FileAsideTime&) = delete;
    FileAsideTime& operator=(const FileAsideTime&) = delete;

    // "<path>.unreadable-<time>" for the time in force.
    static std::string asideName(const std::string& path);
};

} // namespace zo::vekit
