/*
 * Passes a URL from a second start of the application to the running instance over a Unix stream
 * socket. Both sides get the path from socketPath; the running instance calls listen once and then
 * poll repeatedly, while the second start calls forward. A message has no length or terminator:
 * the sender shuts down its writing side, and the reader takes end of stream as the end of the
 * URL. The listening descriptor and its path are the only state, and close gives up both the
 * descriptor and the socket file.
 */
#include "app/shell/application/UrlForwarder.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/shell/delegate/UrlCallbackRouter.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

constexpr const char* kSocketName = "url.sock";
// A sender has this long to deliver its URL.
constexpr int kReceiveTimeLimitMs = 200;
constexpr int kSendTimeLimitMs = 2000;

// The format must hold exactly one %s, which detail fills.
void logLine(const char* format, const char* detail)
{
    zo::logger::Logger::instance().logf(format, detail);
}

// The size test keeps room for the terminating zero: with a sun_path of 108 bytes, a path of 107
// characters fits and one of 108 is refused.
bool fillAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A folder of ours, mode 0700, not a link: made when missing.
bool privateFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    // lstat does not follow links, so a link to a folder fails S_ISDIR. An existing folder with
    // mode 0755 leaves 0055 under the mask and is tightened to 0700.
    struct stat info { };
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        return false;
    }
    return (info.st_mode & 0077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

int connectTo(const std::string& path)
{
    sockaddr_un address;
    if (!fillAddress(path, address)) {
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads one URL from a connection within the time limit; false when the
// peer sends more than 8 KiB, too slowly, or nothing.
bool readUrl(int fd, std::string& url)
{
    // One deadline covers the whole URL, so a peer sending a byte at a time cannot extend it; each
    // pass waits only for what is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReceiveTimeLimitMs);
    char buffer[1024];
    while (true) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                  .count();
        if (left <= 0) {
            return false;
        }
        pollfd wait { fd, POLLIN, 0 };
        if (::poll(&wait, 1, static_cast<int>(left)) <= 0) {
            return false;
        }
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0) {
            // Neither error means the peer is done, so the loop goes back to poll with the time
            // left worked out anew.
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return !url.empty();
        }
        url.append(buffer, static_cast<std::size_t>(got));
        if (url.size() > UrlCallbackRouter::kMaxUrlBytes) {
            return false;
        }
    }
}

} // namespace

std::string UrlForwarder::socketPath(const std::string& home)
{
    std::string folder = home;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* testHome = std::getenv("TURNOVADJ_HOME");
    // A variable set to an empty string counts as unset, for both names.
    if (runtime != nullptr && *runtime != '\0' && (testHome == nullptr || *testHome == '\0')) {
        folder = std::string(runtime) + "/turnovadj";
        if (!privateFolder(folder)) {
            logLine("URL forwarding off: %s is not a private folder\n", folder.c_str());
            return {};
        }
    }
    const std::string path = folder + "/" + kSocketName;
    sockaddr_un address;
    if (!fillAddress(path, address)) {
        logLine("URL forwarding off: the socket path %s is too long\n", path.c_str());
        return {};
    }
    return path;
}

bool UrlForwarder::forward(const std::string& path, const std::string& url)
{
    const int fd = connectTo(path);
    if (fd < 0) {
        return false;
    }
    // The limit is split into seconds and microseconds: 2000 ms gives 2 and 0. It applies to each
    // send, not to the whole URL.
    timeval limit { kSendTimeLimitMs / 1000, (kSendTimeLimitMs % 1000) * 1000 };
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::size_t sent = 0;
    while (sent < url.size()) {
        // MSG_NOSIGNAL turns a peer that has gone away into an error return instead of a SIGPIPE
        // that would end the process. A send may take only part of the data, hence the loop.
        const ssize_t n = ::send(fd, url.data() + sent, url.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
    return true;
}

UrlForwarder::~UrlForwarder()
{
    close();
}

bool UrlForwarder::listen(const std::string& path)
{
    close();
    sockaddr_un address;
    if (!fillAddress(path, address)) {
        return false;
    }
    // A socket file nobody answers on is left over from a crash.
    struct stat info { };
    if (::lstat(path.c_str(), &info) == 0) {
        const int running = connectTo(path);
        if (running >= 0) {
            ::close(running);
            logLine("URL forwarding off: another instance listens on %s\n", path.c_str());
            return false;
        }
        // Only a socket owned by this user is removed; a regular file at the path also refuses the
        // connection but is left alone.
        if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid() || ::unlink(path.c_str()) != 0) {
            logLine("URL forwarding off: %s is in the way\n", path.c_str());
            return false;
        }
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // The socket is made 0600 from the start.
    const mode_t previous = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(previous);
    if (bound != 0 || ::listen(fd, 4) != 0) {
        logLine("URL forwarding off: cannot listen on %s\n", path.c_str());
        ::close(fd);
        return false;
    }
    // The members are set only after success, so close never unlinks a file that another instance
    // is listening on.
    m_socket = fd;
    m_path = path;
    return true;
}

void UrlForwarder::poll(const Receiver& receive)
{
    if (m_socket < 0) {
        return;
    }
    while (true) {
        // The listening socket is non-blocking, so accept4 fails at once when no connection waits,
        // which ends the loop without stalling the main loop.
        const int peer = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) {
            return;
        }
        ucred credentials {};
        socklen_t size = sizeof credentials;
        std::string url;
        if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != ::getuid()) {
            logLine("URL callback dropped: %s\n", "the sender is another user");
        } else if (!readUrl(peer, url)) {
            logLine("URL callback dropped: %s\n", "nothing, too much or too slow");
        } else {
            receive(url);
        }
        ::close(peer);
    }
}

void UrlForwarder::close()
{
    if (m_socket >= 0) {
        ::close(m_socket);
        // Resetting the descriptor makes a repeated close harmless, as when the destructor follows
        // an explicit call.
        m_socket = -1;
        ::unlink(m_path.c_str());
    }
}

} // namespace zo::kesk
