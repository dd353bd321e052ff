#include "platform/interapp/JackServerSearch.h"

#include "platform/interapp/JackServerSocket.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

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
    static std::once_flag installed;
    std::call_once(installed, [] {
        jack_set_error_function(&printUnlessLooking);
        jack_set_info_function(&printUnlessLooking);
    });
}

jack_client_t* look(const std::string& clientName)
{
    jack_status_t status {};
    jack_client_t* client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    g_looks.fetch_sub(1, std::memory_order_acq_rel);
    return client;
}

} // namespace

JackServerSearch::~JackServerSearch()
{
    if (!m_look.valid())
        return;
    if (jack_client_t* client = m_look.get())
        jack_client_close(client);
}

void JackServerSearch::start(const std::string& clientName)
{
    if (m_look.valid())
        return;
    static const bool bySocket = JackServerSocket::usedByTheLibrary();
    if (bySocket && !JackServerSocket::listening(JackServerSocket::path(JackServerSocket::defaultServerName()))) {
        std::promise<jack_client_t*> none;
        none.set_value(nullptr);
        m_look = none.get_future();
        return;
    }
    installQuietMessages();
    g_looks.fetch_add(1, std::memory_order_acq_rel);
    m_look = std::async(std::launch::async, &look, clientName);
}

std::optional<jack_client_t*> JackServerSearch::finished()
{
    if (!m_look.valid() || m_look.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return std::nullopt;
    return m_look.get();
}

} // namespace zo::platform::interapp
