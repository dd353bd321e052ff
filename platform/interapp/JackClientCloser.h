#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

typedef struct _jack_client jack_client_t;

namespace zo::platform::interapp {

// Closes a JACK client on a thread of its own. Closing the client of a
// server that went away can wait for good in the JACK library (on a lock
// the library's own thread never gives back) or crash in it; the caller
// asks whether the close ended and goes on either way. A close that has
// not ended when its owner gives up is left behind: its thread is detached
// and the client never freed (the library may still hold both).
class JackClientCloser {
public:
    // Starts close (jack_client_close, or a stand-in in tests) on a thread;
    // keepAlive is held until it ends, for what the client's callbacks
    // reach, and for good when the close is left behind.
    explicit JackClientCloser(std::function<void()> close, std::shared_ptr<const void> keepAlive = {});
    // Closes client.
    static std::function<void()> closing(jack_client_t* client);
    // Closes client, whose activation failed (closeAfterFailedActivation).
    static std::function<void()> closingAfterFailedActivation(jack_client_t* client);
    // Waits at most kQuitWait for the close, then leaves it behind.
    ~JackClientCloser();
    JackClientCloser(const JackClientCloser&) = delete;
    JackClientCloser& operator=(const JackClientCloser&) = delete;

    // How long the destructor waits for a close that has not ended.
    static constexpr std::chrono::milliseconds kQuitWait { 500 };

    // The close ended (never blocks).
    bool ended() const;
    // Waits at most bound for the close to end; true when it did.
    bool waitFor(std::chrono::milliseconds bound);
    // Leaves a close that has not ended to the library; true when it had
    // ended after all (then nothing is left behind).
    bool abandon();

    // Closes left behind so far in this process.
    static int abandonedCount();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool ended = false;
    };
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace zo::platform::interapp
