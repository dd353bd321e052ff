#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "vekit/base/RegularFile.h"

using testing_support::ScratchFolder;

namespace {

// Binds a listening Unix socket at path; the descriptor, or -1.
int socketAt(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return -1;
    }
    return fd;
}

} // namespace

// What stands at a path is looked at before it is read or written: only a
// regular file (through a link unless O_NOFOLLOW) is opened, for reading
// and for writing; a pipe (with no writer, so an open of it would wait), a
// socket, a device and a folder are refused at once with errno telling why.
TEST(RegularFile, OnlyARegularFileOpensAndNothingElseIsWaitedOn)
{
    ScratchFolder dir;
    const std::string file = dir.write("file.xml", "<a/>");
    const std::string fifo = dir / "fifo.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int socket = socketAt(dir / "socket.xml");
    ASSERT_GE(socket, 0);
    ASSERT_EQ(::symlink("/dev/null", (dir / "device.xml").c_str()), 0);
    ASSERT_EQ(::symlink(file.c_str(), (dir / "link.xml").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "folder.xml").c_str(), 0700), 0);
    struct Case {
        const char* name;
        int flags;
        int error; // 0: opens
    };
    const std::vector<Case> cases {
        { "file.xml", O_RDONLY, 0 },
        { "file.xml", O_WRONLY | O_APPEND, 0 },
        { "link.xml", O_RDONLY, 0 },
        { "link.xml", O_RDONLY | O_NOFOLLOW, ELOOP },
        { "new.xml", O_WRONLY | O_CREAT | O_TRUNC, 0 },
        { "absent.xml", O_RDONLY, ENOENT },
        { "fifo.xml", O_RDONLY, zo::vekit::kNotRegularFile },
        { "fifo.xml", O_WRONLY | O_CREAT | O_TRUNC, zo::vekit::kNotRegularFile },
        { "socket.xml", O_RDONLY, zo::vekit::kNotRegularFile },
        { "device.xml", O_RDONLY, zo::vekit::kNotRegularFile },
        { "device.xml", O_WRONLY | O_TRUNC, zo::vekit::kNotRegularFile },
        { "folder.xml", O_RDONLY, EISDIR },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
        errno = 0;
        const int fd = zo::vekit::openRegularFile(dir / c.name, c.flags);
        if (c.error == 0) {
            ASSERT_GE(fd, 0) << std::strerror(errno);
            // The descriptor handed back blocks as usual.
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            ::close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
        }
    }
    std::string text;
    EXPECT_TRUE(zo::vekit::readRegularFile(file, text));
    EXPECT_EQ(text, "<a/>");
    EXPECT_FALSE(zo::vekit::readRegularFile(fifo, text));
    EXPECT_EQ(zo::vekit::openRegularStdioFile(fifo, "wb"), nullptr);
    EXPECT_EQ(zo::vekit::describeOpenError(zo::vekit::kNotRegularFile),
        "not a regular file (a named pipe, socket or device)");
    ::close(socket);
}
