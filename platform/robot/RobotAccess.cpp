/*
 * Creates the secret for a run, builds the address that carries it and stores an address on disk.
 * The functions share no state: the caller hands the result of one to the next, and a failed
 * system call surfaces as std::runtime_error.
 */
#include "platform/robot/RobotAccess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zo::platform::robot {

std::string makeRobotSecret()
{
    unsigned char bytes[16];
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for, so each pass continues behind those
    // already filled.
    while (filled < sizeof bytes) {
        ssize_t count = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throw std::runtime_error(std::string("no random bytes for the robot secret: ") + std::strerror(errno));
        filled += static_cast<size_t>(count);
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string secret;
    for (unsigned char byte : bytes) {
        // High half first, so the byte 0x3f becomes "3f" and small values keep their leading zero.
        secret += kDigits[byte >> 4];
        secret += kDigits[byte & 15];
    }
    return secret;
}

std::string robotAddress(const std::string& hostAndPort, const std::string& secret)
{
    return "http://" + hostAndPort + "/" + secret + "/RPC2";
}

void writeRobotAddressFile(const std::string& path, const std::string& address)
{
    // The mode counts only for a file created here; O_NONBLOCK keeps the open from waiting on a
    // FIFO without a reader.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error(path + ": " + std::strerror(errno));
    struct stat info { };
    const std::string text = address + "\n";
    // An older file may carry wider modes; fstat also refuses a FIFO planted there.
    bool written = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fchmod(fd, 0600) == 0
        && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Saved first because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!written)
        throw std::runtime_error(path + ": " + (error ? std::strerror(error) : "not a regular file"));
}

} // namespace zo::platform::robot
