#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

typedef struct _jack_client jack_client_t;

namespace zo::platform::interapp {

// One look at a time for a running JACK server. While no server's socket
// answers (JackServerSocket) the look ends at once and starts no thread: a
// failed client open starts and stops the JACK library's message thread,
// and on a loaded machine the library gives that thread up after a second
// without joining it and frees the object it is about to call through,
// which crashed the process about once in a thousand looks. When the socket
// answers, the client is opened, and made ready by the caller's prepare, on
// a thread of its own (5-25 ms, a few lines through the library's error
// function, dropped while a look runs): each of those calls waits on the
// server, which may not answer.
class JackServerSearch {
public:
    // On the look's thread, with the client it opened: "" when the client
    // is ready to be taken, else why not (the look then closes it).
    using Prepare = std::function<std::string(jack_client_t*)>;

    // How long the destructor waits for a look under way.
    static constexpr std::chrono::milliseconds kQuitWait { 500 };

    JackServerSearch() = default;
    // Waits at most kQuitWait for a look under way and closes a client it
    // opened; a look that has not ended by then is left to close its
    // client itself.
    ~JackServerSearch();
    JackServerSearch(const JackServerSearch&) = delete;
    JackServerSearch& operator=(const JackServerSearch&) = delete;

    // Main thread: starts a look that opens a client named clientName on
    // the default server ($JACK_DEFAULT_SERVER), unless one is under way;
    // without a server listening the look has ended, with no client.
    void start(const std::string& clientName, Prepare prepare = {});
    // A look was started and its result not yet taken.
    bool underWay() const { return m_look != nullptr; }
    // Main thread, never waits: nothing while no look ended; once it ended,
    // the client it opened and prepared, or null when none could be (the
    // caller owns the client).
    std::optional<jack_client_t*> finished();
    // Why the last look that ended found a server but gave no client ("" if
    // it did not find one or gave one).
    const std::string& failure() const { return m_failure; }

private:
    struct Look {
        std::mutex mutex;
        std::condition_variable done;
        bool ended = false;
        bool abandoned = false;
        jack_client_t* client = nullptr;
        std::string failure;
        Prepare prepare;
    };
    static void run(std::shared_ptr<Look> look, std::string clientName);

    std::shared_ptr<Look> m_look;
    std::thread m_thread;
    std::string m_failure;
};

} // namespace zo::platform::interapp
