#include "platform/robot/HttpConnection.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zo::platform::robot {

namespace {
constexpr size_t kMaxHeaderBytes = 16 * 1024;
// What a refused client may still send (a body too large, say) before the
// connection is closed anyway.
constexpr size_t kMaxDrainedBytes = 64 * 1024 * 1024;
} // namespace

HttpConnection::HttpConnection(int socket, const RequestRules& rules, Clock::time_point now,
    std::chrono::milliseconds headerDeadline, std::chrono::milliseconds requestDeadline)
    : m_socket(socket)
    , m_rules(rules)
    , m_accepted(now)
    , m_requestDeadline(requestDeadline)
    , m_deadline(now + headerDeadline)
{
}

HttpConnection::~HttpConnection()
{
    ::close(m_socket);
}

short HttpConnection::wantedEvents() const
{
    return m_phase == Phase::Writing ? POLLOUT : POLLIN;
}

// Appends what the socket holds; false at the end of the stream or on an error.
bool HttpConnection::readAvailable()
{
    char chunk[16 * 1024];
    for (;;) {
        ssize_t count = ::recv(m_socket, chunk, sizeof chunk, MSG_DONTWAIT);
        if (count > 0) {
            if (m_phase == Phase::Draining)
                m_drained += static_cast<size_t>(count);
            else
                m_input.append(chunk, static_cast<size_t>(count));
            // Enough to judge the head, or the whole body: the rest waits.
            if (m_phase == Phase::Reading
                && (m_headRead ? m_input.size() >= m_bodyLength : m_input.size() > kMaxHeaderBytes))
                return true;
            if (m_drained > kMaxDrainedBytes)
                return false;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void HttpConnection::respond(const std::string& response, Clock::time_point now)
{
    m_output = response;
    m_sent = 0;
    m_phase = Phase::Writing;
    m_deadline = now + m_requestDeadline;
}

void HttpConnection::refuse(const std::string& status, Clock::time_point now)
{
    respond("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", now);
}

void HttpConnection::judgeHead(Clock::time_point now)
{
    const size_t headEnd = m_input.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        if (m_input.size() > kMaxHeaderBytes)
            refuse("431 Request Header Fields Too Large", now);
        return;
    }
    HeadVerdict verdict = judgeRequestHead(m_input.substr(0, headEnd), m_rules);
    m_input.erase(0, headEnd + 4);
    if (!verdict.refusal.empty()) {
        refuse(verdict.refusal, now);
        return;
    }
    m_headRead = true;
    m_bodyLength = verdict.contentLength;
    m_deadline = m_accepted + m_requestDeadline;
    if (verdict.expectContinue) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        // Nothing was written yet, so the socket's buffer takes these few bytes.
        [[maybe_unused]] ssize_t sent = ::send(m_socket, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

bool HttpConnection::advance(const Answer& answer, Clock::time_point now)
{
    if (m_phase == Phase::Reading) {
        const bool open = readAvailable();
        if (!m_headRead)
            judgeHead(now);
        if (m_phase == Phase::Reading && m_headRead && m_input.size() >= m_bodyLength) {
            m_input.resize(m_bodyLength);
            const std::string xml = answer(m_input);
            respond("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(xml.size())
                    + "\r\nConnection: close\r\n\r\n" + xml,
                now);
        }
        if (m_phase == Phase::Reading)
            return open;
    }
    // An answer goes out at once: the serving loop may end right after.
    if (m_phase == Phase::Writing)
        return writePending(now);
    return readAvailable();
}

bool HttpConnection::writePending(Clock::time_point now)
{
    while (m_sent < m_output.size()) {
        ssize_t count
            = ::send(m_socket, m_output.data() + m_sent, m_output.size() - m_sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            m_sent += static_cast<size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    // The answer is out: read what the client still sends until it closes,
    // so that unread bytes do not turn the close into a reset.
    ::shutdown(m_socket, SHUT_WR);
    m_phase = Phase::Draining;
    m_answeredAt = now;
    m_deadline = now + m_requestDeadline;
    return true;
}

} // namespace zo::platform::robot
