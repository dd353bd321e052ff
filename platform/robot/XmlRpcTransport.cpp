#include "platform/robot/XmlRpcTransport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <xmlrpc-c/registry.hpp>
#include <xmlrpc-c/xml.hpp>

#include "core/robot/Fault.h"
#include "core/robot/RobotFrameworkSetup.h"
#include "platform/robot/HttpConnection.h"
#include "platform/robot/XmlRpcRequestCheck.h"
#include "platform/robot/XmlRpcValues.h"
#include "vekit/base/Logger.h"

namespace zo::platform::robot {

namespace {

class RegisteredMethod : public xmlrpc_c::method {
public:
    RegisteredMethod(const std::string& help, zo::robot::Transport::Method function)
        : m_function(std::move(function))
    {
        _help = help;
    }

    void execute(const xmlrpc_c::paramList& params, xmlrpc_c::value* result) override
    {
        zo::robot::Value::Array arguments;
        arguments.reserve(params.size());
        for (size_t i = 0; i < params.size(); ++i)
            arguments.push_back(fromXmlRpc(params[static_cast<unsigned>(i)]));
        try {
            *result = toXmlRpc(m_function(arguments));
        } catch (const zo::robot::Fault& fault) {
            throw xmlrpc_c::fault(fault.what(), static_cast<xmlrpc_c::fault::code_t>(fault.code()));
        }
    }

private:
    zo::robot::Transport::Method m_function;
};

} // namespace

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// A real client sends its request head as soon as it is connected; one
// without it for less than this may still be on its way (a busy machine). An
// answered client gets as long to read its answer before it may be closed.
constexpr auto kGiveWayGrace = std::chrono::milliseconds(100);

// The connection (of peer, when given) that has given way the longest, for
// at least kGiveWayGrace by round, or kNone.
size_t oldestGivingWay(const std::vector<std::unique_ptr<HttpConnection>>& connections,
    const std::vector<uint32_t>& peers, HttpConnection::Clock::time_point round, std::optional<uint32_t> peer)
{
    size_t found = kNone;
    for (size_t i = 0; i < connections.size(); ++i) {
        const HttpConnection& connection = *connections[i];
        if (connection.givesWay() && connection.givingWaySince() + kGiveWayGrace <= round
            && (!peer || peers[i] == *peer)
            && (found == kNone || connection.givingWaySince() < connections[found]->givingWaySince()))
            found = i;
    }
    return found;
}

} // namespace

struct XmlRpcTransport::State {
    xmlrpc_c::registry registry;
    Limits limits;
    RequestRules rules;
    int listenSocket = -1;
    std::string address;
    std::vector<std::unique_ptr<HttpConnection>> connections;
    std::vector<uint32_t> peers; // beside connections, index for index
};

XmlRpcTransport::XmlRpcTransport(std::string secret)
    : XmlRpcTransport(std::move(secret), Limits {})
{
}

XmlRpcTransport::XmlRpcTransport(std::string secret, Limits limits)
    : m_state(std::make_unique<State>())
{
    if (secret.empty())
        throw std::invalid_argument("the robot server needs a secret");
    m_state->limits = limits;
    m_state->rules.secret = std::move(secret);
    m_state->rules.maxBodyBytes = xmlrpc_limit_get(XMLRPC_XML_SIZE_LIMIT_ID);
}

XmlRpcTransport::~XmlRpcTransport()
{
    m_state->connections.clear();
    if (m_state->listenSocket >= 0)
        close(m_state->listenSocket);
}

void XmlRpcTransport::addMethod(const std::string& name, const std::string& help, Method method)
{
    m_state->registry.addMethod(name, xmlrpc_c::methodPtr(new RegisteredMethod(help, std::move(method))));
}

void XmlRpcTransport::bind(const std::string& address, unsigned port)
{
    if (m_state->listenSocket >= 0)
        throw std::runtime_error("already bound");
    sockaddr_in socketAddress {};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(static_cast<uint16_t>(port));
    if (!zo::kesk::isLoopbackAddress(address))
        throw std::runtime_error("not a loopback address: " + address);
    if (port > 65535 || inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address and port: " + address + ":" + std::to_string(port));
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    int reuse = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    socklen_t length = sizeof socketAddress;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress) != 0
        || listen(fd, kListenBacklog) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&socketAddress), &length) != 0) {
        std::string reason = std::strerror(errno);
        close(fd);
        throw std::runtime_error("bind " + address + ":" + std::to_string(port) + ": " + reason);
    }
    m_state->listenSocket = fd;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &socketAddress.sin_addr, text, sizeof text);
    m_state->address = text;
    m_state->rules.boundHost = text;
    m_state->rules.port = ntohs(socketAddress.sin_port);
}

void XmlRpcTransport::work(int milliseconds)
{
    using Clock = HttpConnection::Clock;
    State& state = *m_state;
    if (state.listenSocket < 0)
        throw std::logic_error("XmlRpcTransport::work before bind");
    // Requests whose head was read are served maxConnections at a time, the
    // rest wait in the listen queue; connections still awaiting their head,
    // or answered and read until their client closes, are bounded on their
    // own, so stalled or lingering clients never stop the accepting.
    size_t active = 0;
    for (const auto& connection : state.connections)
        active += connection->givesWay() ? 0 : 1;
    const bool accepting = active < state.limits.maxConnections;
    std::vector<pollfd> entries;
    entries.push_back({ accepting ? state.listenSocket : -1, POLLIN, 0 });
    Clock::time_point wakeUp = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (const auto& connection : state.connections) {
        entries.push_back({ connection->socket(), connection->wantedEvents(), 0 });
        wakeUp = std::min(wakeUp, connection->deadline());
    }
    auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(wakeUp - Clock::now()).count();
    if (poll(entries.data(), entries.size(), static_cast<int>(std::max<long long>(timeout, 0))) < 0)
        return;
    // Deadlines are judged against the time the readiness was seen: a slow
    // method answered below does not expire a client that was on time.
    const Clock::time_point polled = Clock::now();
    const auto answer = [this](const std::string& body) { return processCall(body); };

    std::vector<std::unique_ptr<HttpConnection>> kept;
    std::vector<uint32_t> keptPeers;
    for (size_t i = 0; i < state.connections.size(); ++i) {
        std::unique_ptr<HttpConnection>& connection = state.connections[i];
        const short events = entries[i + 1].revents;
        if (events != 0 && !connection->advance(answer, Clock::now()))
            continue;
        if (connection->deadline() <= polled)
            continue; // a trickle of bytes does not extend a deadline
        kept.push_back(std::move(connection));
        keptPeers.push_back(state.peers[i]);
    }
    state.connections = std::move(kept);
    state.peers = std::move(keptPeers);

    if (entries[0].revents & POLLIN) {
        // The listen queue is emptied round by round (a full one drops new
        // clients' SYNs, which then wait a second for their retry); a client
        // is accepted only when it can be kept.
        const Clock::time_point round = Clock::now();
        for (size_t i = 0; i < kMaxAcceptsPerRound; ++i) {
            if (!hasRoomForPending(state, round))
                break;
            sockaddr_in peer {};
            socklen_t length = sizeof peer;
            int socket = accept4(
                state.listenSocket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (socket < 0)
                break;
            auto connection = std::make_unique<HttpConnection>(
                socket, state.rules, Clock::now(), state.limits.headerDeadline, state.limits.requestDeadline);
            // What the client sent with its connection is read at once.
            if (!connection->advance(answer, Clock::now()))
                continue;
            makeRoom(state, peer.sin_addr.s_addr, round);
            state.connections.push_back(std::move(connection));
            state.peers.push_back(peer.sin_addr.s_addr);
        }
    }
}

bool XmlRpcTransport::hasRoomForPending(const State& state, std::chrono::steady_clock::time_point round)
{
    size_t pending = 0;
    for (const auto& connection : state.connections)
        pending += connection->givesWay() ? 1 : 0;
    return pending < state.limits.maxPendingConnections
        || oldestGivingWay(state.connections, state.peers, round, std::nullopt) != kNone;
}

void XmlRpcTransport::makeRoom(State& state, uint32_t peer, std::chrono::steady_clock::time_point round)
{
    const auto evict = [&state](size_t index) {
        state.connections.erase(state.connections.begin() + static_cast<std::ptrdiff_t>(index));
        state.peers.erase(state.peers.begin() + static_cast<std::ptrdiff_t>(index));
    };
    size_t pending = 0;
    size_t pendingOfPeer = 0;
    for (size_t i = 0; i < state.connections.size(); ++i) {
        if (state.connections[i]->givesWay()) {
            ++pending;
            pendingOfPeer += state.peers[i] == peer ? 1 : 0;
        }
    }
    if (pendingOfPeer >= state.limits.maxPendingPerPeer) {
        const size_t index = oldestGivingWay(state.connections, state.peers, round, peer);
        if (index != kNone) {
            evict(index);
            return;
        }
    }
    if (pending >= state.limits.maxPendingConnections) {
        const size_t index = oldestGivingWay(state.connections, state.peers, round, std::nullopt);
        if (index != kNone)
            evict(index);
    }
}

std::string XmlRpcTransport::boundAddress() const
{
    return m_state->listenSocket < 0 ? std::string() : m_state->address + ":" + std::to_string(m_state->rules.port);
}

unsigned XmlRpcTransport::boundPort() const
{
    return m_state->rules.port;
}

std::string XmlRpcTransport::processCall(const std::string& requestXml) const
{
    std::string response;
    if (std::optional<std::string> refusal = refusalOfRequest(requestXml)) {
        xmlrpc_c::fault fault("Request refused: " + *refusal, xmlrpc_c::fault::CODE_PARSE);
        xmlrpc_c::rpcOutcome outcome(fault);
        xmlrpc_c::xml::generateResponse(outcome, &response);
        return response;
    }
    try {
        m_state->registry.processCall(requestXml, &response);
    } catch (const std::exception& error) {
        // The registry answers bad requests with faults; this is left for
        // failures of the library itself (out of memory).
        zo::logger::Logger::instance().log(
            std::string("Robot server could not answer a request: ") + error.what() + "\n");
        xmlrpc_c::fault fault(error.what(), xmlrpc_c::fault::CODE_INTERNAL);
        xmlrpc_c::rpcOutcome outcome(fault);
        response.clear();
        xmlrpc_c::xml::generateResponse(outcome, &response);
    }
    return response;
}

} // namespace zo::platform::robot
