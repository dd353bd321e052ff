#include "platform/websocket/WebSocketDestination.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cpprest/ws_client.h>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>

#include "vekit/base/FeatureToggle.h"
#include "vekit/base/Logger.h"

namespace zo::platform::websocket {

namespace ws = web::websockets::client;

namespace {

constexpr const char* kStartMessage = "{ \"logStart\" : { \"name\" : \"console.log\" } }";
constexpr const char* kEndMessage = "{ \"logEnd\" : { \"name\" : \"console.log\" } }";
// How long a stop, or a destroyed destination, waits for the session to end
// (the end message sent and the connection closed) when the server is slow
// or gone.
constexpr auto kEndWait = std::chrono::seconds(1);

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

pplx::task<void> sendText(ws::websocket_client& client, const std::string& text)
{
    ws::websocket_outgoing_message message;
    message.set_utf8_message(text);
    return client.send(message);
}

// Reports the failure of a finished step; the caller goes on either way.
void reportIfFailed(pplx::task<void> done, const char* action)
{
    try {
        done.get();
    } catch (const std::exception& e) {
        WebSocketDestination::reportFailure(action, e);
    }
}

// Sessions alive: those of live destinations and those whose continuations
// still run after their destination gave up on a silent server.
std::atomic<std::size_t> g_sessionsAlive { 0 };

} // namespace

// The state the client's continuations share with the destination; they hold
// it by shared pointer, so it outlives a destination destroyed mid-session.
struct WebSocketDestination::Session : std::enable_shared_from_this<Session> {
    std::string uri;
    std::size_t maxQueued = kMaxQueuedLines;

    std::mutex mutex;
    std::condition_variable wake;
    bool started = false;
    std::deque<std::string> queue;
    // An outage: lines dropped from a full queue since dropping began. Its
    // start and its end (with the count) are reported once each.
    bool dropping = false;
    bool droppingReported = false;
    std::size_t dropped = 0;
    std::shared_ptr<ws::websocket_client> client;
    // When the last stop gives up waiting for the session to end; a destroyed
    // destination waits no longer than that, so stop and exit together take
    // at most kEndWait however silent the server is.
    std::chrono::steady_clock::time_point endBy;
    bool stopped = false;
    // Continuations scheduled and not yet finished.
    int inFlight = 0;
    std::condition_variable idle;
    std::ostringstream messageBuffer;

    Session() { g_sessionsAlive.fetch_add(1, std::memory_order_relaxed); }
    ~Session() { g_sessionsAlive.fetch_sub(1, std::memory_order_acq_rel); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void connect();
    void disconnect(std::shared_ptr<ws::websocket_client> which);
    void startSession(pplx::task<void> connected, std::shared_ptr<ws::websocket_client> which);
    void sendOneLog(pplx::task<void> previous, std::shared_ptr<ws::websocket_client> which);
    void endSession(std::shared_ptr<ws::websocket_client> which);
    std::string makeLogLine(const std::string& line);
    // Clears started and wakes the sender; false when not started.
    bool stop();
    // The next message for the sender, under the mutex; false when none.
    bool takeNextMessage(std::string& text);
    // The count of an outage not yet reported (the number alone), under the
    // mutex; false when none.
    bool takeDroppedReport(std::string& text);
    // Runs `step` on the finished task as a continuation, counted in
    // inFlight until it returns; the continuation keeps the session alive.
    // The caller holds the mutex.
    void continueWith(pplx::task<void> task, std::function<void(pplx::task<void>)> step);
    void finished()
    {
        std::lock_guard<std::mutex> lock(mutex);
        --inFlight;
        idle.notify_all();
    }
};

WebSocketDestination::WebSocketDestination()
    : WebSocketDestination(kDefaultUri)
{
}

WebSocketDestination::WebSocketDestination(const std::string& uri, std::size_t maxQueuedLines)
    : m_session(std::make_shared<Session>())
{
    m_session->uri = uri;
    m_session->maxQueued = maxQueuedLines == 0 ? 1 : maxQueuedLines;
}

WebSocketDestination::~WebSocketDestination()
{
    // Ends an open session and gives its continuations a moment to finish;
    // any still running keep the shared state alive on their own.
    std::unique_lock<std::mutex> lock(m_session->mutex);
    m_session->started = false;
    m_session->wake.notify_all();
    const auto endBy = m_session->stopped ? m_session->endBy : std::chrono::steady_clock::now() + kEndWait;
    m_session->idle.wait_until(lock, endBy, [this] { return m_session->inFlight == 0; });
    // An outage no session could report (the server never took one) is told
    // on standard error, with the failures, as no later session will carry it.
    std::string dropped;
    if (m_session->takeDroppedReport(dropped)) {
        std::cerr << "zo::logger::WebSocketDestination dropped " << dropped << " lines" << std::endl;
    }
}

const std::string& WebSocketDestination::uri() const
{
    return m_session->uri;
}

std::size_t WebSocketDestination::queuedLineCount() const
{
    std::lock_guard<std::mutex> lock(m_session->mutex);
    return m_session->queue.size();
}

const char* WebSocketDestination::startMessage()
{
    return kStartMessage;
}

const char* WebSocketDestination::endMessage()
{
    return kEndMessage;
}

std::string WebSocketDestination::encode(const std::string& line)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(line.size() * 3);
    for (const char byte : line) {
        const auto c = static_cast<unsigned char>(byte);
        if (isUnreserved(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0F];
        }
    }
    return encoded;
}

std::string WebSocketDestination::lineMessage(const std::string& line)
{
    return "{ \"logLine\" : { \"name\" : \"console.log\", \"data\" : \"" + encode(line) + "\" } }";
}

void WebSocketDestination::reportFailure(const std::string& action, const std::exception& error)
{
    std::cerr << "zo::logger::WebSocketDestination failed to " << action << std::endl;
    std::cerr << error.what() << std::endl;
}

std::size_t WebSocketDestination::sessionsAlive()
{
    return g_sessionsAlive.load(std::memory_order_acquire);
}

void WebSocketDestination::start()
{
    std::lock_guard<std::mutex> lock(m_session->mutex);
    if (m_session->started) {
        return;
    }
    try {
        m_session->connect();
        m_session->started = true;
        m_session->stopped = false;
    } catch (const std::exception& e) {
        reportFailure("start", e);
    }
}

void WebSocketDestination::stop()
{
    if (!m_session->stop()) {
        return;
    }
    // The sender sends the end message and closes; the process may exit
    // right after this stop, so wait for that, but not for long.
    std::unique_lock<std::mutex> lock(m_session->mutex);
    m_session->idle.wait_until(lock, m_session->endBy, [this] { return m_session->inFlight == 0; });
}

bool WebSocketDestination::Session::stop()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!started) {
        return false;
    }
    started = false;
    stopped = true;
    endBy = std::chrono::steady_clock::now() + kEndWait;
    if (client) {
        wake.notify_all();
    }
    return true;
}

void WebSocketDestination::log(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_session->mutex);
    if (!m_session->started) {
        return;
    }
    if (m_session->queue.size() >= m_session->maxQueued) {
        m_session->queue.pop_front();
        ++m_session->dropped;
        m_session->dropping = true;
    }
    m_session->queue.push_back(line);
    m_session->wake.notify_all();
}

// Runs under the mutex, from start.
void WebSocketDestination::Session::connect()
{
    // A previous client is still owned by its own sender, which ends that
    // session and closes it; it is only replaced here.
    client.reset();
    auto fresh = std::make_shared<ws::websocket_client>();
    try {
        pplx::task<void> connecting = fresh->connect(web::uri(utility::conversions::to_string_t(uri)));
        client = fresh;
        continueWith(connecting, [this, fresh](pplx::task<void> connected) { startSession(connected, fresh); });
    } catch (const std::exception& e) {
        reportFailure("connect", e);
        client.reset();
        throw;
    }
}

void WebSocketDestination::Session::startSession(
    pplx::task<void> connected, std::shared_ptr<ws::websocket_client> which)
{
    try {
        connected.get();
        pplx::task<void> sent = sendText(*which, kStartMessage);
        std::lock_guard<std::mutex> lock(mutex);
        continueWith(sent, [this, which](pplx::task<void> previous) { sendOneLog(previous, which); });
    } catch (const std::exception& e) {
        reportFailure("startSession", e);
        disconnect(which);
        std::lock_guard<std::mutex> lock(mutex);
        if (client == which) {
            client.reset();
        }
    }
}

// An outage is reported when dropping begins, ahead of the lines kept, and
// again with its count once the queue has drained.
bool WebSocketDestination::Session::takeNextMessage(std::string& text)
{
    if (dropping && !droppingReported) {
        droppingReported = true;
        text = makeLogLine("zo::logger::WebSocketDestination queue full: dropping the oldest lines\n");
        return true;
    }
    if (!queue.empty()) {
        text = makeLogLine(queue.front());
        queue.pop_front();
        return true;
    }
    if (takeDroppedReport(text)) {
        text = makeLogLine("zo::logger::WebSocketDestination dropped " + text + " lines\n");
        return true;
    }
    return false;
}

bool WebSocketDestination::Session::takeDroppedReport(std::string& text)
{
    if (!dropping) {
        return false;
    }
    text = std::to_string(dropped);
    dropping = false;
    droppingReported = false;
    dropped = 0;
    return true;
}

std::string WebSocketDestination::Session::makeLogLine(const std::string& line)
{
    messageBuffer.str(std::string());
    messageBuffer << lineMessage(line);
    return messageBuffer.str();
}

void WebSocketDestination::Session::sendOneLog(pplx::task<void> previous, std::shared_ptr<ws::websocket_client> which)
{
    try {
        previous.get();
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // A newer connection has replaced this one: its own sender takes over.
            if (client != which) {
                break;
            }
            std::string text;
            if (started && takeNextMessage(text)) {
                continueWith(sendText(*which, text), [this, which](pplx::task<void> done) { sendOneLog(done, which); });
                return;
            }
            if (!started) {
                // A stop in an outage still tells how many lines were lost.
                if (takeDroppedReport(text)) {
                    text = makeLogLine("zo::logger::WebSocketDestination dropped " + text + " lines\n");
                    continueWith(
                        sendText(*which, text), [this, which](pplx::task<void> done) { sendOneLog(done, which); });
                    return;
                }
                break;
            }
            wake.wait(lock);
        }
        // The session ends outside the lock, so logging threads never wait
        // for the network; the client is taken out first so a new start
        // makes its own.
        if (client == which) {
            client.reset();
        }
        lock.unlock();
        endSession(which);
    } catch (const std::exception& e) {
        // No lock is held here (the guard is gone), so stopping cannot deadlock.
        reportFailure("sendOneLog", e);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (client == which) {
                client.reset();
            }
        }
        disconnect(which);
        stop();
    }
}

// Neither ending nor closing waits on a task-library thread: each step runs
// as a continuation, so nothing blocks a pool thread that process exit joins.
void WebSocketDestination::Session::endSession(std::shared_ptr<ws::websocket_client> which)
{
    try {
        pplx::task<void> sent = sendText(*which, kEndMessage);
        std::lock_guard<std::mutex> lock(mutex);
        continueWith(sent, [this, which](pplx::task<void> done) {
            reportIfFailed(done, "endSession");
            disconnect(which);
        });
    } catch (const std::exception& e) {
        reportFailure("endSession", e);
        disconnect(which);
    }
}

void WebSocketDestination::Session::continueWith(pplx::task<void> task, std::function<void(pplx::task<void>)> step)
{
    ++inFlight;
    std::shared_ptr<Session> self = shared_from_this();
    task.then([self, step = std::move(step)](pplx::task<void> done) {
        step(done);
        self->finished();
    });
}

void WebSocketDestination::Session::disconnect(std::shared_ptr<ws::websocket_client> which)
{
    if (!which) {
        return;
    }
    try {
        pplx::task<void> closing = which->close();
        std::lock_guard<std::mutex> lock(mutex);
        // The client must outlive its own close: the step holds it until then.
        continueWith(closing, [which](pplx::task<void> closed) { reportIfFailed(closed, "disconnect"); });
    } catch (const std::exception& e) {
        reportFailure("disconnect", e);
    }
}

void addWebSocketDestinationIfEnabled(zo::logger::Logger& logger, const std::string& uri)
{
    if (zo::vekit::FeatureToggle(7)) {
        logger.addDestination(std::make_unique<WebSocketDestination>(uri));
    }
}

} // namespace zo::platform::websocket
