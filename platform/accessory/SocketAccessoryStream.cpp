/*
 * Carries an accessory's bytes over a Unix-domain socket without blocking in reads or writes.
 * connect() checks the path and the peer's user and hands the descriptor to a new stream, which
 * still needs open() before it moves data. A session then alternates waitForEvents() with read()
 * and write(), where 0 means "try later" and -1 means the stream is over. wake() adds to an
 * eventfd that is polled beside the socket, so another thread can cut a wait short.
 */
#include "platform/accessory/SocketAccessoryStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "vekit/base/Logger.h"

namespace zo::platform::accessory {

namespace {
// Without a wake-up descriptor a wait is cut into slices this long (ms), so
// that closing still ends it.
constexpr int kUnwakeableSliceMs = 5;
} // namespace

SocketAccessoryStream::SocketAccessoryStream(int socket)
    : m_socket(socket)
    , m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    // The stream stays usable without the descriptor, because waitForEvents() then falls back to
    // short waits.
    if (m_wakeFd < 0)
        zo::logger::Logger::instance().logf("Accessory socket: no wake-up descriptor: %s\n", std::strerror(errno));
}

SocketAccessoryStream::~SocketAccessoryStream()
{
    if (m_socket >= 0)
        ::close(m_socket);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

std::unique_ptr<SocketAccessoryStream> SocketAccessoryStream::connect(const std::string& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path must fit together with its terminator: sun_path holds 108 bytes on Linux, so 107
    // characters are the most. A shortened path would name a different socket.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        zo::logger::Logger::instance().logf("Accessory socket path unusable: %s\n", path.c_str());
        return nullptr;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    struct stat info { };
    // lstat() judges a link as a link, so one that points to a socket is refused.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) {
        zo::logger::Logger::instance().logf("Accessory socket %s is not a socket of this user\n", path.c_str());
        return nullptr;
    }
    // Non-blocking from the start: a device whose queue of connections is
    // full answers at once (EAGAIN) instead of holding the caller.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        zo::logger::Logger::instance().logf("Accessory socket: %s\n", std::strerror(errno));
        return nullptr;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        zo::logger::Logger::instance().logf("Accessory socket %s: %s\n", path.c_str(), std::strerror(errno));
        ::close(fd);
        return nullptr;
    }
    // The socket's owner could have been swapped since the check above.
    ucred peer {};
    socklen_t peerLength = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0 || peer.uid != ::geteuid()) {
        zo::logger::Logger::instance().logf("Accessory socket %s: the device runs as another user\n", path.c_str());
        ::close(fd);
        return nullptr;
    }
    // From here the stream owns the descriptor and closes it.
    return std::make_unique<SocketAccessoryStream>(fd);
}

bool SocketAccessoryStream::open()
{
    if (m_socket < 0)
        return false;
    // The public constructor accepts any socket, so non-blocking mode is set here as well. After
    // close() the socket is gone and open() returns false: a stream cannot be reopened.
    int flags = ::fcntl(m_socket, F_GETFL, 0);
    if (flags < 0 || ::fcntl(m_socket, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    m_open = true;
    return true;
}

void SocketAccessoryStream::close()
{
    m_open = false;
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

ZO::PADO2::StreamEvents SocketAccessoryStream::waitForEvents(int timeoutMs, bool wantSpace)
{
    ZO::PADO2::StreamEvents events;
    // A closed stream returns at once without waiting, so a loop around this call has to check
    // isOpen() or it will spin.
    if (!m_open)
        return events;
    pollfd entries[2] {};
    pollfd& entry = entries[0];
    entry.fd = m_socket;
    entry.events = static_cast<short>(POLLIN | (wantSpace ? POLLOUT : 0));
    entries[1].fd = m_wakeFd; // poll skips a negative descriptor
    entries[1].events = POLLIN;
    // Timeouts of -1 and 1000 both become 5 here, and 3 stays 3. Callers may therefore get an
    // empty result well before their own timeout.
    if (m_wakeFd < 0 && (timeoutMs < 0 || timeoutMs > kUnwakeableSliceMs))
        timeoutMs = kUnwakeableSliceMs;
    int ready = ::poll(entries, 2, timeoutMs);
    // A timeout and a failed or interrupted poll look the same to the caller: no events.
    if (ready <= 0)
        return events;
    if ((entries[1].revents & POLLIN) != 0) {
        uint64_t count = 0;
        // The first read takes the whole count and resets it to zero, and the next fails and ends
        // the loop. Left unread, the descriptor would make each later poll return at once. Several
        // wake() calls before this point merge into one.
        while (::read(m_wakeFd, &count, sizeof(count)) > 0) { }
    }
    // A hang-up reads as the end of the stream; the read tells the session.
    events.bytesAvailable = (entry.revents & (POLLIN | POLLHUP)) != 0;
    // After a wake-up alone, none of the three flags is set.
    events.spaceAvailable = (entry.revents & POLLOUT) != 0;
    events.error = (entry.revents & (POLLERR | POLLNVAL)) != 0;
    return events;
}

void SocketAccessoryStream::wake()
{
    if (m_wakeFd < 0)
        return;
    const uint64_t one = 1;
    // A full counter (EAGAIN) still leaves the descriptor readable.
    [[maybe_unused]] ssize_t written = ::write(m_wakeFd, &one, sizeof(one));
}

int SocketAccessoryStream::read(uint8_t* into, size_t maxBytes)
{
    if (!m_open)
        return -1;
    for (;;) {
        // maxBytes must be above zero, because a zero-length receive can also return 0, which is
        // taken below as the end of the stream.
        ssize_t count = ::recv(m_socket, into, maxBytes, MSG_DONTWAIT);
        if (count > 0)
            return static_cast<int>(count);
        if (count == 0)
            return -1; // end of stream: the device is gone
        if (errno == EINTR)
            continue;
        // Nothing has arrived yet; the caller should wait for bytesAvailable.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }
}

int SocketAccessoryStream::write(const uint8_t* bytes, size_t length)
{
    if (!m_open)
        return -1;
    for (;;) {
        // The socket may accept fewer bytes than offered. The count is returned as it is, and
        // sending the rest is up to the caller.
        ssize_t count = ::send(m_socket, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count >= 0)
            return static_cast<int>(count);
        if (errno == EINTR)
            continue;
        // The send buffer is full; waitForEvents() with wantSpace tells when there is room again.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }
}

} // namespace zo::platform::accessory
