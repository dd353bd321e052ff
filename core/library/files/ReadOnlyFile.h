#pragma once

#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "vekit/base/RegularFile.h"

namespace zo::kesk {

// A song file of the music folder opened for reading, closed when it goes.
// A link is followed, as the music folder's scan follows it; a named pipe,
// socket or device is refused unopened. fd is negative when it could not be
// opened.
struct ReadOnlyFile {
    explicit ReadOnlyFile(const std::string& path)
        : fd(zo::vekit::openRegularFile(path, O_RDONLY))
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
