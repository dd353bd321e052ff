#pragma once

#include <future>
#include <optional>
#include <string>

typedef struct _jack_client jack_client_t;

namespace zo::platform::interapp {

// One look at a time for a running JACK server, on its own thread: a look
// that finds none still takes 5-25 ms and prints a few lines through the
// JACK library's error function, so it neither holds up the main thread nor
// fills the terminal (the library's messages are dropped while a look runs).
class JackServerSearch {
public:
    JackServerSearch() = default;
    // Waits for a look under way and closes a client it opened.
    ~JackServerSearch();
    JackServerSearch(const JackServerSearch&) = delete;
    JackServerSearch& operator=(const JackServerSearch&) = delete;

    // Main thread: starts a look that opens a client named clientName on
    // the default server ($JACK_DEFAULT_SERVER), unless one is under way.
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
