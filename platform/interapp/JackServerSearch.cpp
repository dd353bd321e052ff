/*
 * Opens a JACK client on a separate thread so that the caller never waits for the server. The
 * start method creates a Look shared with that thread, run opens and prepares the client and
 * publishes the result under the Look's mutex, and finished polls for it and clears the Look so
 * that another can start. If the owner goes away first, the abandoned flag passes the closing of
 * the client to the thread.
 */
#include "platform/interapp/JackServerSearch.h"

#include "platform/interapp/JackClientCloser.h"
#include "platform/interapp/JackFailedActivation.h"
#include "platform/interapp/JackServerSocket.h"

#include <jack/jack.h>

#include <atomic>
#include <cstdio>

namespace zo::platform::interapp {

namespace {

// Looks under way; the library's messages are dropped while there is one.
std::atomic<int> g_looks { 0 };

// As the library's own default prints them, but for the lines a look that
// finds no server would print.
void printUnlessLooking(const char* message)
{
    if (g_looks.load(std::memory_order_acquire) == 0)
        std::fprintf(stderr, "%s\n", message);
}

void installQuietMessages()
{
    // The handlers belong to the whole process, so they are set once and stay; they consult
    // g_looks for each message.
    static std::once_flag installed;
    std::call_once(installed, [] {
        jack_set_error_function(&printUnlessLooking);
        jack_set_info_function(&printUnlessLooking);
    });
}

} // namespace

JackServerSearch::~JackServerSearch()
{
    if (!m_look)
        return;
    std::unique_lock<std::mutex> lock(m_look->mutex);
    // The flag is set under the mutex that run takes before publishing, so exactly one side ends
    // up closing the client.
    if (!m_look->done.wait_for(lock, kQuitWait, [this] { return m_look->ended; })) {
        m_look->abandoned = true;
        lock.unlock();
        // Destroying a std::thread that is still joinable would terminate the process.
        m_thread.detach();
        return;
    }
    jack_client_t* client = m_look->client;
    lock.unlock();
    // There is no thread to join when start ended the look itself.
    if (m_thread.joinable())
        m_thread.join();
    // The look holds what the client's callbacks reach.
    if (client) {
        JackClientCloser closer(JackClientCloser::closing(client), m_look);
    }
}

void JackServerSearch::run(std::shared_ptr<Look> look, std::string clientName)
{
    jack_status_t status {};
    jack_client_t* client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    // The count covers only the open call, so messages printed during prepare are not dropped on
    // this look's account.
    g_looks.fetch_sub(1, std::memory_order_acq_rel);
    std::string failure;
    if (client && look->prepare) {
        failure = look->prepare(client);
        if (!failure.empty()) {
            // A client that could not be prepared is closed here, so the taker sees null together
            // with the reason.
            closeAfterFailedActivation(client);
            client = nullptr;
        }
    }
    std::unique_lock<std::mutex> lock(look->mutex);
    if (look->abandoned) {
        // The owner is gone: nobody takes the client.
        lock.unlock();
        if (client)
            jack_client_close(client);
        return;
    }
    look->client = client;
    look->failure = std::move(failure);
    look->ended = true;
    look->done.notify_all();
}

void JackServerSearch::start(const std::string& clientName, Prepare prepare)
{
    if (m_look)
        return;
    m_look = std::make_shared<Look>();
    // Asked once per process, since the answer depends only on which library is loaded.
    static const bool bySocket = JackServerSocket::usedByTheLibrary();
    if (bySocket && !JackServerSocket::listening(JackServerSocket::path(JackServerSocket::defaultServerName()))) {
        // No thread shares the Look yet, so no lock is needed.
        m_look->ended = true;
        return;
    }
    m_look->prepare = std::move(prepare);
    installQuietMessages();
    // Counted before the thread exists, so that even the first message of the open is dropped.
    g_looks.fetch_add(1, std::memory_order_acq_rel);
    // The thread gets its own shared_ptr, which keeps the Look alive after this object is gone.
    m_thread = std::thread(&JackServerSearch::run, m_look, clientName);
}

std::optional<jack_client_t*> JackServerSearch::finished()
{
    if (!m_look)
        return std::nullopt;
    jack_client_t* client = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_look->mutex);
        if (!m_look->ended)
            return std::nullopt;
        client = m_look->client;
        m_failure = m_look->failure;
    }
    // Hardly waits: run sets ended as one of its last steps.
    if (m_thread.joinable())
        m_thread.join();
    m_look.reset();
    // An optional holding null means that the look ended without a client, unlike nullopt, which
    // means no result yet.
    return client;
}

} // namespace zo::platform::interapp
