#pragma once

#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace zo::kesk {

// A song file opened for reading, not through a link, closed when it goes.
// fd is negative when it could not be opened.
struct ReadOnlyFile {
    explicit ReadOnlyFile(const std::string& path)
        : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW))
    {
    }
    ~ReadOnlyFile()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    const int fd;
};

} // namespace zo::kesk
