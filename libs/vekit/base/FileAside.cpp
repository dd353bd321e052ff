#include "vekit/base/FileAside.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace zo::vekit {

FileAside moveFileAside(const std::string& path)
{
    FileAside result;
    const std::string base = path + ".unreadable";
    bool free = false;
    for (int n = 1; n < 1000 && !free; ++n) {
        result.aside = n == 1 ? base : base + "." + std::to_string(n);
        struct stat info { };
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
