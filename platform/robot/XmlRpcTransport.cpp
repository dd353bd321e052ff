#include "platform/robot/XmlRpcTransport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include <xmlrpc-c/registry.hpp>
#include <xmlrpc-c/server_abyss.hpp>

#include "core/robot/Fault.h"
#include "platform/robot/XmlRpcValues.h"
#include "vekit/base/Logger.h"

namespace zo::platform::robot {

namespace {

class RegisteredMethod : public xmlrpc_c::method {
public:
    RegisteredMethod(const std::string& help, zo::robot::Transport::Method function)
        : m_function(std::move(function)) {
        _help = help;
    }

    void execute(const xmlrpc_c::paramList& params, xmlrpc_c::value* result) override {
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

// The first bytes of a request tell which path it asks for; they are read
// without consuming them, so the HTTP server still sees the whole request.
bool asksForRoot(int connection) {
    char head[16];
    ssize_t length = recv(connection, head, sizeof head, MSG_PEEK);
    if (length <= 0)
        return false;
    std::string text(head, static_cast<size_t>(length));
    return text.starts_with("POST / ") || text.starts_with("GET / ");
}

} // namespace

struct XmlRpcTransport::State {
    xmlrpc_c::registry registry;
    int listenSocket = -1;
    std::string address;
    unsigned port = 0;
    // One HTTP server a path: Abyss answers a single path per server.
    std::unique_ptr<xmlrpc_c::serverAbyss> rpc2Server;
    std::unique_ptr<xmlrpc_c::serverAbyss> rootServer;

    std::unique_ptr<xmlrpc_c::serverAbyss> makeServer(const std::string& path) {
        return std::make_unique<xmlrpc_c::serverAbyss>(xmlrpc_c::serverAbyss::constrOpt()
                                                           .registryP(&registry)
                                                           .socketFd(listenSocket)
                                                           .maxConnBacklog(kListenBacklog)
                                                           .keepaliveMaxConn(1)
                                                           .keepaliveTimeout(1)
                                                           .timeout(kReadTimeoutSeconds)
                                                           .dontAdvertise(true)
                                                           .uriPath(path));
    }
};

XmlRpcTransport::XmlRpcTransport() : m_state(std::make_unique<State>()) {}

XmlRpcTransport::~XmlRpcTransport() {
    m_state->rootServer.reset();
    m_state->rpc2Server.reset();
    if (m_state->listenSocket >= 0)
        close(m_state->listenSocket);
}

void XmlRpcTransport::addMethod(const std::string& name, const std::string& help, Method method) {
    m_state->registry.addMethod(name, xmlrpc_c::methodPtr(new RegisteredMethod(help, std::move(method))));
}

void XmlRpcTransport::bind(const std::string& address, unsigned port) {
    if (m_state->listenSocket >= 0)
        throw std::runtime_error("already bound");
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(static_cast<uint16_t>(port));
    if (port > 65535 || inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address and port: " + address + ":" + std::to_string(port));
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    int reuse = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    socklen_t length = sizeof socketAddress;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress) != 0 ||
        listen(fd, kListenBacklog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&socketAddress), &length) != 0) {
        std::string reason = std::strerror(errno);
        close(fd);
        throw std::runtime_error("bind " + address + ":" + std::to_string(port) + ": " + reason);
    }
    m_state->listenSocket = fd;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &socketAddress.sin_addr, text, sizeof text);
    m_state->address = text;
    m_state->port = ntohs(socketAddress.sin_port);
    try {
        m_state->rpc2Server = m_state->makeServer("/RPC2");
        m_state->rootServer = m_state->makeServer("/");
    } catch (const std::exception& error) {
        m_state->rpc2Server.reset();
        m_state->listenSocket = -1;
        close(fd);
        throw std::runtime_error(std::string("HTTP server: ") + error.what());
    }
}

void XmlRpcTransport::work(int milliseconds) {
    if (m_state->listenSocket < 0) {
        throw std::logic_error("XmlRpcTransport::work before bind");
    }
    pollfd listening{m_state->listenSocket, POLLIN, 0};
    if (poll(&listening, 1, milliseconds) <= 0 || !(listening.revents & POLLIN))
        return;
    int connection = accept4(m_state->listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        return;
    // Bounds every read and write of this connection, including the peek.
    timeval limit{static_cast<time_t>(kReadTimeoutSeconds), 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    try {
        (asksForRoot(connection) ? m_state->rootServer : m_state->rpc2Server)->runConn(connection);
    } catch (const std::exception& error) {
        zo::logger::Logger::instance().log(std::string("Robot server connection failed: ") + error.what());
    }
    close(connection);
}

std::string XmlRpcTransport::boundAddress() const {
    return m_state->listenSocket < 0 ? std::string() : m_state->address + ":" + std::to_string(m_state->port);
}

unsigned XmlRpcTransport::boundPort() const { return m_state->port; }

std::string XmlRpcTransport::processCall(const std::string& requestXml) const {
    std::string response;
    m_state->registry.processCall(requestXml, &response);
    return response;
}

} // namespace zo::platform::robot
