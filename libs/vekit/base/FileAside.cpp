/*
 * Renames a file to a time-stamped name beside it and reports the outcome in the result. The stamp
 * comes from the process-wide g_fixedTime, or from the clock while that is 0.
 */
#include "vekit/base/FileAside.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace zo::vekit {

namespace {

// 0: the clock.
std::atomic<std::time_t> g_fixedTime { 0 };

} // namespace

FileAsideTime::FileAsideTime(std::time_t fixed)
{
    g_fixedTime.store(fixed);
}

FileAsideTime::~FileAsideTime()
{
    // Goes back to the clock, not to an earlier fixed time, so these objects must not be nested.
    g_fixedTime.store(0);
}

std::string FileAsideTime::asideName(const std::string& path)
{
    const std::time_t fixed = g_fixedTime.load();
    const std::time_t now = fixed != 0 ? fixed : std::time(nullptr);
    struct tm fields { };
    gmtime_r(&now, &fields);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &fields);
    return path + ".unreadable-" + stamp;
}

FileAside moveFileAside(const std::string& path)
{
    FileAside result;
    const std::string base = FileAsideTime::asideName(path);
    bool free = false;
    for (int n = 1; n < 1000 && !free; ++n) {
        result.aside = n == 1 ? base : base + "." + std::to_string(n);
        struct stat info { };
        // lstat sees a dangling link as taken, which stat would not. Errors other than ENOENT also
        // count as taken.
        free = ::lstat(result.aside.c_str(), &info) != 0 && errno == ENOENT;
    }
    if (!free) {
        result.error = "no free name";
    } else if (std::rename(path.c_str(), result.aside.c_str()) == 0) {
        result.moved = true;
    } else {
        result.error = std::strerror(errno);
    }
    return result;
}

} // namespace zo::vekit
