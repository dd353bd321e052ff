/*
 * Copies files into and out of a folder held as an open descriptor, without following a symbolic
 * link in the last part of a name. Going in, the data is written to a temporary file in that
 * folder and then renamed over the target; coming out, the source is checked and its size is
 * capped while it is copied. Both directions share createExclusive and copyBytes, and failures
 * surface as std::runtime_error with the system's error text where there is one.
 */
#include "core/sync/FolderFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

constexpr std::size_t kCopyBlock = 64 * 1024;

// Closes its descriptor on every way out, including the exceptions thrown by fail. Do not copy
// one, as both copies would close the same number.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Takes the error as an argument because errno may change before the message is built; callers
// that clean up first save it beforehand.
[[noreturn]] void fail(const std::string& what, const std::string& name, int error)
{
    throw std::runtime_error(what + " " + name + ": " + std::strerror(error));
}

// write may accept only part of the data: if 40000 of 65536 bytes go through, the loop continues
// with the other 25536. A call interrupted by a signal is repeated.
bool writeAll(int fd, const char* bytes, std::size_t length)
{
    while (length > 0) {
        const ssize_t wrote = ::write(fd, bytes, length);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        bytes += wrote;
        length -= static_cast<std::size_t>(wrote);
    }
    return true;
}

// Copies from one descriptor to another; false (errno set) on a read or
// write error or when more than maxBytes arrive.
bool copyBytes(int from, int to, uint64_t maxBytes)
{
    std::vector<char> block(kCopyBlock);
    uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(from, block.data(), block.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        total += static_cast<uint64_t>(got);
        // Checked before the block is written, so the target never exceeds the limit. With
        // maxBytes 100000, a second full block brings the total to 131072 and only the first 65536
        // bytes have been written.
        if (total > maxBytes) {
            errno = EFBIG;
            return false;
        }
        if (!writeAll(to, block.data(), static_cast<std::size_t>(got))) {
            return false;
        }
    }
}

// Creates name in folder exclusively, removing whatever non-folder stands there first.
int createExclusive(int folder, const std::string& name, mode_t mode)
{
    int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) {
        return fd;
    }
    struct stat status { };
    // Looks at the entry itself rather than a link's target, and only decides whether to log; the
    // removal below happens either way.
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(status.st_mode)) {
        zo::logger::Logger::instance().logf("%s is a link or special file: removed, not written through\n",
            zo::vekit::loggableText(name.c_str()).c_str());
    }
    // Without AT_REMOVEDIR a folder is not removed, so -1 is returned with errno from unlinkat.
    // The second open is exclusive too and fails if the name has reappeared meanwhile.
    if (::unlinkat(folder, name.c_str(), 0) == 0) {
        fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    }
    return fd;
}

} // namespace

// Returns -1 with errno set on failure; otherwise the caller has to close the descriptor.
int openFolderNoFollow(int parent, const std::string& name)
{
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void replaceFileInFolder(
    int folder, const std::string& tempName, const std::string& name, const std::string& sourcePath)
{
    Descriptor source { ::open(sourcePath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) };
    if (source.fd < 0) {
        fail("cannot open", sourcePath, errno);
    }
    // The file is shared with the other machines: its mode follows the umask.
    Descriptor temp { createExclusive(folder, tempName, 0666) };
    if (temp.fd < 0) {
        fail("cannot create", tempName, errno);
    }
    // The data is synced before the rename, so the final name does not come to stand for contents
    // that have not been flushed.
    if (!copyBytes(source.fd, temp.fd, UINT64_MAX) || ::fsync(temp.fd) != 0) {
        const int error = errno;
        ::unlinkat(folder, tempName.c_str(), 0);
        fail("cannot write", tempName, error);
    }
    // Both names lie in the same folder, so the rename replaces the target in one step: a reader
    // opening name gets the old file or the complete new one.
    if (::renameat(folder, tempName.c_str(), folder, name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder, tempName.c_str(), 0);
        fail("cannot rename into place", name, error);
    }
}

void copyFileOutOfFolder(int folder, const std::string& name, uint64_t maxBytes, const std::string& destination)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the type check below
    // then refuses it.
    Descriptor source { ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) };
    if (source.fd < 0) {
        fail("cannot open", name, errno);
    }
    struct stat status { };
    // Examines the opened descriptor, not the name, so the checks apply to the very file that is
    // read even if the name is replaced meanwhile.
    if (::fstat(source.fd, &status) != 0) {
        fail("cannot examine", name, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        throw std::runtime_error("refusing " + name + ": not a regular file");
    }
    if (static_cast<uint64_t>(status.st_size) > maxBytes) {
        throw std::runtime_error("refusing " + name + ": larger than allowed");
    }
    // Regular files never block; reads go on in blocking mode.
    ::fcntl(source.fd, F_SETFL, ::fcntl(source.fd, F_GETFL) & ~O_NONBLOCK);
    // Created only after the source has passed its checks, so a refused source leaves an existing
    // destination untouched.
    Descriptor target { createExclusive(AT_FDCWD, destination, 0600) };
    if (target.fd < 0) {
        fail("cannot create", destination, errno);
    }
    // The limit applies again while copying, because the file may grow after its size was
    // examined. A partial copy is deleted on failure.
    if (!copyBytes(source.fd, target.fd, maxBytes)) {
        const int error = errno;
        ::unlink(destination.c_str());
        fail("cannot copy", name, error);
    }
}

} // namespace zo::kesk
