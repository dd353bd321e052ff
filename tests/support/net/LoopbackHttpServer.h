#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

// One request as the loopback server received it. Header names are lower case.
struct HttpRequestRecord {
    std::string method;
    std::string target; // path and query, as sent
    std::map<std::string, std::string> headers;
    std::string body;
};

// A scripted answer: status, headers and body, sent with a Content-Length
// and "Connection: close", optionally in small pieces, with a pause, or cut
// short.
struct ScriptedResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // False sends no Content-Length: the body ends when the connection closes.
    bool sendContentLength = true;
    // Stall: after this many body bytes the server sends nothing for
    // stallFor (zero: until resume() or the server's end), then goes on.
    std::optional<std::size_t> stallAfter;
    std::chrono::milliseconds stallFor { 0 };
    // Trickle: the body goes out in pieces of this many bytes, each after
    // trickleInterval.
    std::size_t trickleBytes = 0;
    std::chrono::milliseconds trickleInterval { 0 };
    // Disconnect: the connection is dropped after this many body bytes.
    std::optional<std::size_t> disconnectAfter;

    static ScriptedResponse ok(std::string body, std::string contentType = "application/octet-stream");
    static ScriptedResponse redirect(std::string location, int status = 302);
    static ScriptedResponse withStatus(int status, std::string body = {});
};

// An HTTP/1.1 server on 127.0.0.1 (port 0 picks a free one) that answers
// each request from a script, one thread per connection, one request per
// connection. With an identity it speaks only HTTPS. Every request is
// logged for the test to read. Unscripted paths get 404.
class LoopbackHttpServer {
public:
    struct TlsIdentity {
        std::string certificatePem;
        std::string privateKeyPem;
    };
    using Handler = std::function<ScriptedResponse(const HttpRequestRecord&)>;

    explicit LoopbackHttpServer(uint16_t port = 0);
    explicit LoopbackHttpServer(const TlsIdentity& identity, uint16_t port = 0);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    uint16_t port() const { return m_port; }
    bool isTls() const { return m_tls; }
    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    std::string baseUrl() const;
    // The base address followed by path, which starts with '/'.
    std::string url(const std::string& path) const { return baseUrl() + path; }

    // Answers requests whose path (the target without its query) is path.
    void answer(const std::string& path, ScriptedResponse response);
    // Answers every request no path script matches.
    void setHandler(Handler handler);

    // Ends every stall now and lets later stalls pass at once.
    void resume();

    std::vector<HttpRequestRecord> requests() const;
    // Waits until count requests arrived (or the time is up); answers them all.
    std::vector<HttpRequestRecord> waitForRequests(
        std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Connections whose TLS handshake failed (a client that refused the certificate).
    int failedHandshakes() const;
    // Waits until count connections have ended.
    bool waitForCloses(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    struct Network;
    void listen(uint16_t port);
    template <typename Stream> void serve(Stream& stream);
    template <typename Stream> void respond(Stream& stream, const ScriptedResponse& response);
    void acceptLoop();
    void serveConnection(int socket);
    ScriptedResponse scriptFor(const HttpRequestRecord& request) const;
    // Sleeps for duration unless the server ends first; false when it ended.
    bool pause(std::chrono::milliseconds duration, bool untilResumed);
    void connectionEnded(int socket, bool handshakeFailed);

    std::unique_ptr<Network> m_network;
    bool m_tls = false;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping { false };
    std::thread m_acceptThread;
    std::vector<std::thread> m_connectionThreads;
    std::vector<int> m_openSockets;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::string, ScriptedResponse> m_scripts;
    Handler m_handler;
    std::vector<HttpRequestRecord> m_requests;
    bool m_resumed = false;
    int m_closed = 0;
    int m_failedHandshakes = 0;
};

} // namespace testing_support
