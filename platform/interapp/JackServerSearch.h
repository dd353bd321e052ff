#pragma once

#include <future>
#include <optional>
#include <string>

typedef struct _jack_client jack_client_t;

namespace zo::platform::interapp {

// One look at a time for a running JACK server. While no server's socket
// answers (JackServerSocket) the look ends at once and starts no thread: a
// failed client open starts and stops the JACK library's message thread,
// and on a loaded machine the library gives that thread up after a second
// without joining it and frees the object it is about to call through,
// which crashed the process about once in a thousand looks. When the socket
// answers, the client is opened on a thread of its own (5-25 ms, a few lines
// through the library's error function, dropped while a look runs).
class JackServerSearch {
public:
    JackServerSearch() = default;
    // Waits for a look under way and closes a client it opened.
    ~JackServerSearch();
    JackServerSearch(const JackServerSearch&) = delete;
    JackServerSearch& operator=(const JackServerSearch&) = delete;

    // Main thread: starts a look that opens a client named clientName on
    // the default server ($JACK_DEFAULT_SERVER), unless one is under way;
    // without a server listening the look has ended, with no client.
    void start(const std::string& clientName);
    // A look was started and its result not yet taken.
    bool underWay() const { return m_look.valid(); }
    // Main thread: nothing while no look ended; once it ended, the client it
    // opened, or null when no server answered (the caller owns the client).
    std::optional<jack_client_t*> finished();

private:
    std::future<jack_client_t*> m_look;
};

} // namespace zo::platform::interapp
