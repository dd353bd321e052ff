#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/robot/RobotRequestHead.h"

namespace zo::platform::robot {

// One accepted connection of the robot server, driven by readiness: it reads
// a request (headers within the header deadline, the body within the request
// deadline), judges its head, has the body answered, writes the answer and
// then reads whatever the client still sends until it closes, so a refused
// client reads its answer instead of a reset. Owns the descriptor.
class HttpConnection {
public:
    using Clock = std::chrono::steady_clock;
    using Answer = std::function<std::string(const std::string& body)>;

    HttpConnection(int socket, const RequestRules& rules, Clock::time_point now,
        std::chrono::milliseconds headerDeadline, std::chrono::milliseconds requestDeadline);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    int socket() const { return m_socket; }
    // POLLIN or POLLOUT.
    short wantedEvents() const;
    Clock::time_point deadline() const { return m_deadline; }
    // Moves on after poll reported the socket ready; false once it is done.
    bool advance(const Answer& answer, Clock::time_point now);
    // True until the client's request head is read (nothing sent yet, or a
    // part of the head).
    bool awaitingHead() const { return m_phase == Phase::Reading && !m_headRead; }
    // The answer (a refusal or not) is out and the connection only reads
    // what the client still sends.
    bool answered() const { return m_phase == Phase::Draining; }
    // Awaiting its head or answered: such a connection serves no request, so
    // it holds no request slot and gives way to a new one when the table is full.
    bool givesWay() const { return awaitingHead() || answered(); }
    // When it began to give way: accepted, or answered.
    Clock::time_point givingWaySince() const { return m_phase == Phase::Draining ? m_answeredAt : m_accepted; }

private:
    enum class Phase { Reading, Writing, Draining };

    bool readAvailable();
    bool writePending(Clock::time_point now);
    void judgeHead(Clock::time_point now);
    void respond(const std::string& response, Clock::time_point now);
    void refuse(const std::string& status, Clock::time_point now);

    int m_socket;
    const RequestRules& m_rules;
    Clock::time_point m_accepted;
    Clock::time_point m_answeredAt;
    std::chrono::milliseconds m_requestDeadline;
    Clock::time_point m_deadline;
    Phase m_phase = Phase::Reading;
    bool m_headRead = false;
    size_t m_bodyLength = 0;
    size_t m_drained = 0;
    std::string m_input;
    std::string m_output;
    size_t m_sent = 0;
};

} // namespace zo::platform::robot
