// The server's library uses a fence the thread sanitizer cannot model; it
// runs only on the test's side of the socket. (GCC's warning; clang has none.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif

#include "tests/support/net/LoopbackHttpServer.h"

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <sys/socket.h>

namespace testing_support {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Large enough for the mix uploads of the online-service tests.
constexpr std::uint64_t kRequestBodyLimit = 256ull * 1024 * 1024;

std::string lowerCase(std::string text)
{
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char can hold.
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string headerText(const ScriptedResponse& response)
{
    const auto reason = http::obsolete_reason(static_cast<http::status>(response.status));
    std::string text = "HTTP/1.1 " + std::to_string(response.status) + " " + std::string(reason) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        text += name + ": " + value + "\r\n";
    }
    // The full body size is announced even when disconnectAfter will cut the body short, so the
    // client can notice the missing bytes. Without this header only the end of the connection
    // marks the end of the body.
    if (response.sendContentLength) {
        text += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    }
    // Matches serve(), which reads a single request per connection.
    text += "Connection: close\r\n\r\n";
    return text;
}

} // namespace

ScriptedResponse ScriptedResponse::ok(std::string body, std::string contentType)
{
    ScriptedResponse response;
    response.headers.emplace_back("Content-Type", std::move(contentType));
    response.body = std::move(body);
    return response;
}

ScriptedResponse ScriptedResponse::redirect(std::string location, int status)
{
    ScriptedResponse response;
    response.status = status;
    response.headers.emplace_back("Location", std::move(location));
    return response;
}

ScriptedResponse ScriptedResponse::withStatus(int status, std::string body)
{
    ScriptedResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

// The acceptor is built on io, so io must be declared first and thus destroyed last. A null tls
// means plain HTTP; serveConnection chooses by it.
struct LoopbackHttpServer::Network {
    asio::io_context io;
    tcp::acceptor acceptor { io };
    std::unique_ptr<asio::ssl::context> tls;
};

LoopbackHttpServer::LoopbackHttpServer(uint16_t port)
    : m_network(std::make_unique<Network>())
{
    listen(port);
}

LoopbackHttpServer::LoopbackHttpServer(const TlsIdentity& identity, uint16_t port)
    : m_network(std::make_unique<Network>())
    , m_tls(true)
{
    // The context must be complete before listen() starts the accept thread, since connection
    // threads read it without a lock.
    m_network->tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    m_network->tls->use_certificate_chain(asio::buffer(identity.certificatePem));
    m_network->tls->use_private_key(asio::buffer(identity.privateKeyPem), asio::ssl::context::pem);
    listen(port);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    m_stopping = true;
    // Joined first, so that no connection can be added while the lists below are taken down. The
    // loop sees m_stopping soon, as its accept does not block.
    m_acceptThread.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Shutting the sockets down wakes threads blocked in a read or write; the notify below
        // wakes those waiting in pause().
        for (int socket : m_openSockets) {
            ::shutdown(socket, SHUT_RDWR);
        }
        threads.swap(m_connectionThreads);
        m_changed.notify_all();
    }
    // Joined without the mutex, because each connection thread still has to take it in
    // connectionEnded().
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void LoopbackHttpServer::listen(uint16_t port)
{
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    tcp::acceptor& acceptor = m_network->acceptor;
    acceptor.open(endpoint.protocol());
    // Lets a test bind a fixed port again while old connections on it are still in TIME_WAIT.
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    // A blocking accept would keep the accept thread from seeing m_stopping, and the destructor's
    // join would hang.
    acceptor.non_blocking(true);
    // Port 0 asks the system for a free port, so the real number is read back here.
    m_port = acceptor.local_endpoint().port();
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

std::string LoopbackHttpServer::baseUrl() const
{
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

void LoopbackHttpServer::answer(const std::string& path, ScriptedResponse response)
{
    // The key is the path without its query. A second answer for the same path replaces the first.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[path] = std::move(response);
}

void LoopbackHttpServer::setHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

void LoopbackHttpServer::resume()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Never reset, so a stall that begins after resume() does not wait at all.
    m_resumed = true;
    m_changed.notify_all();
}

std::vector<HttpRequestRecord> LoopbackHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<HttpRequestRecord> LoopbackHttpServer::waitForRequests(
    std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // On timeout the requests so far are returned, perhaps fewer than count, so the caller must
    // check the size.
    m_changed.wait_for(lock, limit, [&] { return m_requests.size() >= count; });
    return m_requests;
}

int LoopbackHttpServer::failedHandshakes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failedHandshakes;
}

bool LoopbackHttpServer::waitForCloses(int count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Failed handshakes count as closes too.
    return m_changed.wait_for(lock, limit, [&] { return m_closed >= count; });
}

void LoopbackHttpServer::acceptLoop()
{
    while (!m_stopping) {
        boost::system::error_code error;
        tcp::socket socket(m_network->io);
        m_network->acceptor.accept(socket, error);
        // Also the usual case of no client waiting; the short sleep keeps the loop from spinning.
        if (error) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        socket.non_blocking(false);
        // Gives up the descriptor without closing it; the connection's thread wraps it in a socket
        // of its own.
        const int handle = socket.release();
        // One lock covers both lists, and the handle is registered before its thread starts, so
        // connectionEnded() finds it. Finished threads stay in the list until the destructor joins
        // them.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_openSockets.push_back(handle);
        m_connectionThreads.emplace_back([this, handle] { serveConnection(handle); });
    }
}

void LoopbackHttpServer::serveConnection(int handle)
{
    tcp::socket socket(m_network->io, tcp::v4(), handle);
    bool handshakeFailed = false;
    if (m_network->tls) {
        // The stream only refers to the socket, which therefore remains usable for the shutdown
        // and close at the end.
        asio::ssl::stream<tcp::socket&> stream(socket, *m_network->tls);
        boost::system::error_code error;
        stream.handshake(asio::ssl::stream_base::server, error);
        if (error) {
            handshakeFailed = true;
        } else {
            serve(stream);
            // One close_notify, without waiting for the client's.
            SSL_shutdown(stream.native_handle());
        }
    } else {
        serve(socket);
    }
    // Must come before the close: once closed, the descriptor number may be given to something
    // else, and the destructor would shut that down.
    connectionEnded(handle, handshakeFailed);
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

template <typename Stream> void LoopbackHttpServer::serve(Stream& stream)
{
    boost::beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.body_limit(kRequestBodyLimit);
    boost::system::error_code error;
    http::read(stream, buffer, parser, error);
    // A request that cannot be read in full is neither recorded nor answered; the connection just
    // ends.
    if (error) {
        return;
    }
    const http::request<http::string_body>& message = parser.get();
    HttpRequestRecord request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    for (const auto& field : message) {
        // Names are stored in lower case, so look them up that way. If a header is repeated, the
        // last value stays.
        request.headers[lowerCase(std::string(field.name_string()))] = std::string(field.value());
    }
    request.body = message.body();
    {
        // Recorded before the response is sent, so waitForRequests() can return while the answer
        // is still stalled.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
        m_changed.notify_all();
    }
    respond(stream, scriptFor(request));
}

template <typename Stream> void LoopbackHttpServer::respond(Stream& stream, const ScriptedResponse& response)
{
    boost::system::error_code error;
    asio::write(stream, asio::buffer(headerText(response)), error);
    const std::string& body = response.body;
    std::size_t sent = 0;
    bool stalled = false;
    // Each round sends up to the nearest limit. With a 10-byte body, stallAfter 4 and
    // disconnectAfter 7, it writes bytes 0 to 3, pauses, writes 4 to 6 and returns.
    while (!error) {
        // Tested before the stall, so with equal limits the connection ends without pausing. A
        // limit of 0 sends the headers alone.
        if (response.disconnectAfter && sent >= *response.disconnectAfter) {
            return;
        }
        if (response.stallAfter && !stalled && sent >= *response.stallAfter) {
            stalled = true;
            if (!pause(response.stallFor, true)) {
                return;
            }
        }
        // Tested after the stall, so stallAfter equal to the body size holds the connection open
        // once everything is sent.
        if (sent >= body.size()) {
            return;
        }
        std::size_t end = body.size();
        if (response.trickleBytes > 0) {
            // With trickleBytes 4, a 10-byte body goes out as 4, 4 and 2 bytes, with a pause
            // before each piece.
            end = std::min(end, sent + response.trickleBytes);
            if (!pause(response.trickleInterval, false)) {
                return;
            }
        }
        // Applies only until the stall has happened; afterwards it would set end back to sent or
        // below, and the loop could not go on.
        if (response.stallAfter && !stalled) {
            end = std::min(end, *response.stallAfter);
        }
        if (response.disconnectAfter) {
            end = std::min(end, *response.disconnectAfter);
        }
        asio::write(stream, asio::buffer(body.data() + sent, end - sent), error);
        sent = end;
    }
}

ScriptedResponse LoopbackHttpServer::scriptFor(const HttpRequestRecord& request) const
{
    // Without a '?' find returns npos, and substr then takes the whole target.
    const std::string path = request.target.substr(0, request.target.find('?'));
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto script = m_scripts.find(path);
        if (script != m_scripts.end()) {
            return script->second;
        }
        // Copied so that it runs without the mutex: a handler may then call answer() or requests()
        // without a deadlock. It is reached only for paths that have no script.
        handler = m_handler;
    }
    return handler ? handler(request) : ScriptedResponse::withStatus(404, "Not Found");
}

bool LoopbackHttpServer::pause(std::chrono::milliseconds duration, bool untilResumed)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto done = [&] { return m_stopping.load() || (untilResumed && m_resumed); };
    // A zero duration here means no time limit: the wait lasts until resume() or the destructor.
    // For trickling, zero simply means no delay.
    if (untilResumed && duration.count() == 0) {
        m_changed.wait(lock, done);
    } else {
        m_changed.wait_for(lock, duration, done);
    }
    // False only when the server is stopping; a wait that ran out or was resumed lets the response
    // continue.
    return !m_stopping;
}

void LoopbackHttpServer::connectionEnded(int socket, bool handshakeFailed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openSockets.erase(std::remove(m_openSockets.begin(), m_openSockets.end(), socket), m_openSockets.end());
    ++m_closed;
    if (handshakeFailed) {
        ++m_failedHandshakes;
    }
    m_changed.notify_all();
}

} // namespace testing_support
