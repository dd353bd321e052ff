#pragma once

#include <string>

namespace zo::platform::interapp {

// Where a JACK server listens for its clients: the request socket jackd
// makes in /dev/shm when it starts and removes when it stops. Connecting to
// it tells whether a server runs with one system call and no thread, where
// opening a client starts and ends the JACK library's own threads. A socket
// left behind by a server that was killed refuses the connection.
class JackServerSocket {
public:
    static constexpr const char* kFolder = "/dev/shm";

    // The server clients reach by default: $JACK_DEFAULT_SERVER, else "default".
    static std::string defaultServerName();
    // The request socket of serverName for this user, or for every user while
    // $JACK_PROMISCUOUS_SERVER is set.
    static std::string path(const std::string& serverName);
    // A server accepts connections on the socket at path. Anything but a
    // socket there (a link included) is no server.
    static bool listening(const std::string& path);
    // Whether the JACK library this process uses reaches its server by these
    // sockets: not PipeWire's stand-in library (its file lies in a pipewire
    // folder), whose server is found only by opening a client.
    static bool usedByTheLibrary();
};

} // namespace zo::platform::interapp
