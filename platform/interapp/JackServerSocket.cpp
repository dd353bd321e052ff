/*
 * Finds out whether a JACK server is running by trying to connect to its request socket. The
 * socket's path is built from the server name, the user id and the environment, then probed with a
 * connection that is closed again at once. Whether such a probe means anything depends on which
 * library provides the JACK calls, so callers ask that first.
 */
#include "platform/interapp/JackServerSocket.h"

#include <dlfcn.h>
#include <jack/jack.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zo::platform::interapp {

std::string JackServerSocket::defaultServerName()
{
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name != nullptr && *name != '\0' ? name : "default";
}

std::string JackServerSocket::path(const std::string& serverName)
{
    // The server writes a slash or backslash in its name as '_'.
    std::string name = serverName;
    for (char& c : name) {
        if (c == '/' || c == '\\')
            c = '_';
    }
    // Server "a/b" for user 1000 gives /dev/shm/jack_a_b_1000_0, or /dev/shm/jack_a_b_0 in
    // promiscuous mode.
    std::string socketPath = std::string(kFolder) + "/jack_" + name;
    if (std::getenv("JACK_PROMISCUOUS_SERVER") == nullptr)
        socketPath += "_" + std::to_string(getuid());
    return socketPath + "_0";
}

bool JackServerSocket::listening(const std::string& path)
{
    sockaddr_un address {};
    // A path that just fills sun_path is refused too, as the terminating zero, already there from
    // the initialisation, needs one byte.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    // The folder is everyone's: only a socket itself counts, never a link.
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    // The socket is non-blocking, so this returns at once. Its errno has to be read before close,
    // which may overwrite it.
    const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // A full backlog (EAGAIN) still means a server is there.
    const bool answered = connected == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return answered;
}

bool JackServerSocket::usedByTheLibrary()
{
    Dl_info library {};
    // Looks up the file that jack_client_open was loaded from; if that cannot be told, the sockets
    // are taken to be in use.
    if (dladdr(reinterpret_cast<void*>(&jack_client_open), &library) == 0 || library.dli_fname == nullptr)
        return true;
    return std::strstr(library.dli_fname, "pipewire") == nullptr;
}

} // namespace zo::platform::interapp
