#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>

#include "vekit/base/Destination.h"

namespace zo::logger {
class Logger;
} // namespace zo::logger

namespace zo::platform::websocket {

// Streams every log line, as a JSON text message, over a websocket to one
// endpoint so that a developer can watch the log live. Each start of the
// logger opens a connection and a session ("logStart"), each line becomes a
// "logLine" message with the line percent-encoded, each stop ends the
// session ("logEnd") and closes the connection; stop returns once that is
// done, or after at most a second when the server is slow or gone. Lines
// logged while the endpoint is unreachable wait in a bounded queue (the
// oldest are dropped first) and follow the next session start. An outage of
// the queue is reported in two lines: when dropping begins, and with the
// count once the queue has drained.
//
// Failures are reported on standard error under the action names "start",
// "connect", "startSession", "sendOneLog", "endSession" and "disconnect";
// nothing is ever thrown to the logger.
class WebSocketDestination : public zo::logger::Destination {
public:
    static constexpr const char* kDefaultUri = "ws://127.0.0.1:8080";
    static constexpr std::size_t kMaxQueuedLines = 10000;

    WebSocketDestination();
    // A "ws" or "wss" URI.
    explicit WebSocketDestination(const std::string& uri, std::size_t maxQueuedLines = kMaxQueuedLines);
    ~WebSocketDestination() override;

    void start() override;
    void stop() override;
    void log(const std::string& line) override;

    const std::string& uri() const;
    std::size_t queuedLineCount() const;

    // The line's bytes with RFC 3986 unreserved characters kept and every
    // other byte as "%" and two upper-case hex digits.
    static std::string encode(const std::string& line);
    // The "logLine" message of a line.
    static std::string lineMessage(const std::string& line);
    static const char* startMessage();
    static const char* endMessage();
    // Writes "zo::logger::WebSocketDestination failed to <action>" and the
    // exception's text to standard error, a line each.
    static void reportFailure(const std::string& action, const std::exception& error);
    // Sessions not yet ended, abandoned ones included: a session a stop gave
    // up on ends once the client's own connect or close does, which may be
    // after its destination is gone.
    static std::size_t sessionsAlive();

    struct Session;

private:
    std::shared_ptr<Session> m_session;
};

// Adds a websocket destination for uri to logger when feature toggle 7 is on.
void addWebSocketDestinationIfEnabled(
    zo::logger::Logger& logger, const std::string& uri = WebSocketDestination::kDefaultUri);

} // namespace zo::platform::websocket
