/*
 * Opens files by path and refuses what is not a regular file, looking at the path before the open
 * and at the descriptor after it. The stdio and whole-file functions both go through
 * openRegularFile, so they share its checks and its wait at the gate. Failures are told through
 * errno, which is why it is saved around each close on the way out. The OpenGate methods share one
 * process-wide Gate.
 */
#include "vekit/base/RegularFile.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace zo::vekit {

namespace {

// errno for what stands at a path when it is no regular file; 0 when it is.
int refusal(mode_t type)
{
    if (S_ISREG(type)) {
        return 0;
    }
    return S_ISDIR(type) ? EISDIR : kNotRegularFile;
}

// The mutex guards heldPath and waiting; holding is also read without it, as the quick test in
// pass.
struct Gate {
    std::atomic<bool> holding { false };
    std::mutex mutex;
    std::condition_variable released;
    std::string heldPath;
    int waiting = 0;
};

Gate& gate()
{
    static Gate instance;
    return instance;
}

} // namespace

void OpenGate::hold(const std::string& path)
{
    Gate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.heldPath = path;
    g.holding.store(true, std::memory_order_release);
}

void OpenGate::release()
{
    Gate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    // Cleared under the mutex, so an open that has tested the condition but is not yet asleep
    // cannot miss the notification.
    g.holding.store(false, std::memory_order_release);
    g.heldPath.clear();
    g.released.notify_all();
}

int OpenGate::waitingOpens()
{
    Gate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.waiting;
}

void OpenGate::pass(const std::string& path)
{
    Gate& g = gate();
    if (!g.holding.load(std::memory_order_acquire))
        return;
    std::unique_lock<std::mutex> lock(g.mutex);
    if (path != g.heldPath)
        return;
    ++g.waiting;
    // The condition is tested again after each wake, so a spurious one does not let the open
    // through.
    g.released.wait(lock, [&g, &path] { return !g.holding.load(std::memory_order_acquire) || path != g.heldPath; });
    --g.waiting;
}

int openRegularFile(const std::string& path, int flags, unsigned mode)
{
    OpenGate::pass(path);
    // Looked at first, so that a device is not even opened (opening some
    // has effects of its own); the descriptor's own look below closes the
    // gap between the two.
    struct stat info { };
    // With O_NOFOLLOW the link itself must be looked at, since stat would report its target.
    const bool statFollows = (flags & O_NOFOLLOW) == 0;
    // A failed look is no refusal: the file may be missing and O_CREAT may be about to make it.
    // The open below then gives the real answer.
    if ((statFollows ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) == 0) {
        if (S_ISLNK(info.st_mode)) {
            errno = ELOOP; // as open(2) with O_NOFOLLOW answers
            return -1;
        }
        if (const int refused = refusal(info.st_mode)) {
            errno = refused;
            return -1;
        }
    }
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        return -1;
    }
    int refused = 0;
    if (::fstat(fd, &info) != 0) {
        refused = errno;
    } else {
        refused = refusal(info.st_mode);
    }
    const int status = refused == 0 ? ::fcntl(fd, F_GETFL) : -1;
    // Blocking reads and writes are restored for the caller; this also clears an O_NONBLOCK passed
    // in flags.
    if (refused == 0 && (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)) {
        refused = errno;
    }
    if (refused != 0) {
        ::close(fd);
        errno = refused;
        return -1;
    }
    return fd;
}

std::FILE* openRegularStdioFile(const std::string& path, const char* mode)
{
    // Searched in the whole mode, so "r+b" and "rb+" both count as read and write.
    const bool plus = std::strchr(mode, '+') != nullptr;
    int flags = 0;
    switch (mode[0]) {
    case 'r':
        flags = plus ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    const int fd = openRegularFile(path, flags);
    if (fd < 0) {
        return nullptr;
    }
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // to close.
    std::FILE* file = ::fdopen(fd, mode);
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

bool readRegularFile(const std::string& path, std::string& out)
{
    const int fd = openRegularFile(path, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    out.clear();
    char chunk[65536];
    ssize_t got = 0;
    // A read interrupted by a signal is tried again; 0 ends the loop at the end of the file, any
    // other error ends it with got negative.
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) {
            out.append(chunk, static_cast<std::size_t>(got));
        }
    }
    const int error = errno;
    ::close(fd);
    if (got < 0) {
        errno = error;
        return false;
    }
    return true;
}

std::string describeOpenError(int error)
{
    if (error == kNotRegularFile) {
        return "not a regular file (a named pipe, socket or device)";
    }
    if (error == EISDIR) {
        return "a folder, not a file";
    }
    return std::strerror(error);
}

} // namespace zo::vekit
