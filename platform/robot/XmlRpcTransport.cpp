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

#include <xmlrpc-c/registry.hpp>
#include <xmlrpc-c/xml.hpp>

#include "core/robot/Fault.h"
#include "platform/robot/XmlRpcValues.h"
#include "vekit/base/Logger.h"

namespace zo::platform::robot {

namespace {

// xmlrpc-c 1.33 crashes (a bad argument to its fault text) on a 64-bit
// integer element whose text is not a number. Integer elements are checked
// here first: an optional sign, digits and surrounding blanks only.
bool integerElementsAreWellFormed(const std::string& xml)
{
    for (const char* tag : { "<i8", "<ex:i8", "<i4", "<int" }) {
        const std::string open(tag);
        for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
            const size_t after = at + open.size();
            if (after >= xml.size())
                return false;
            const char next = xml[after];
            if (next != '>' && next != '/' && !std::isspace(static_cast<unsigned char>(next)))
                continue; // another element whose name starts alike
            const size_t start = xml.find('>', after);
            if (start == std::string::npos || xml[start - 1] == '/')
                return false;
            const size_t end = xml.find('<', start + 1);
            if (end == std::string::npos)
                return false;
            size_t i = start + 1;
            while (i < end && std::isspace(static_cast<unsigned char>(xml[i])))
                ++i;
            if (i < end && (xml[i] == '+' || xml[i] == '-'))
                ++i;
            const size_t digits = i;
            while (i < end && std::isdigit(static_cast<unsigned char>(xml[i])))
                ++i;
            if (i == digits)
                return false;
            while (i < end && std::isspace(static_cast<unsigned char>(xml[i])))
                ++i;
            if (i != end)
                return false;
        }
    }
    return true;
}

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

// Reads and answers one HTTP request on an accepted connection. Every read
// and write shares one deadline, so a client that stalls mid-request holds
// the serving thread for at most the read timeout.
class HttpExchange {
public:
    HttpExchange(int connection, std::chrono::steady_clock::time_point deadline)
        : m_connection(connection)
        , m_deadline(deadline)
    {
    }

    // The request body, or nothing when the exchange ended (answered with an
    // HTTP error, timed out or closed).
    std::optional<std::string> readRequest()
    {
        size_t headerEnd;
        while ((headerEnd = m_buffer.find("\r\n\r\n")) == std::string::npos) {
            if (m_buffer.size() > kMaxHeaderBytes)
                return fail("431 Request Header Fields Too Large");
            if (!receive())
                return std::nullopt;
        }
        std::string head = m_buffer.substr(0, headerEnd);
        m_buffer.erase(0, headerEnd + 4);
        std::string requestLine = head.substr(0, head.find("\r\n"));
        if (!requestLine.starts_with("POST "))
            return fail("405 Method Not Allowed");
        std::string path = requestLine.substr(5, requestLine.find(' ', 5) - 5);
        if (path != "/RPC2" && path != "/")
            return fail("404 Not Found");
        std::string lowerHead = head;
        std::transform(lowerHead.begin(), lowerHead.end(), lowerHead.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lowerHead.find("\r\ntransfer-encoding:") != std::string::npos)
            return fail("501 Not Implemented");
        size_t lengthField = lowerHead.find("\r\ncontent-length:");
        if (lengthField == std::string::npos)
            return fail("411 Length Required");
        const char* digits = head.c_str() + lengthField + 17;
        while (*digits == ' ' || *digits == '\t')
            ++digits;
        char* end = nullptr;
        errno = 0;
        unsigned long long length = std::strtoull(digits, &end, 10);
        if (end == digits || errno != 0 || *digits == '-')
            return fail("400 Bad Request");
        if (length > xmlrpc_limit_get(XMLRPC_XML_SIZE_LIMIT_ID))
            return fail("413 Payload Too Large");
        if (lowerHead.find("\r\nexpect: 100-continue") != std::string::npos && !send("HTTP/1.1 100 Continue\r\n\r\n"))
            return std::nullopt;
        while (m_buffer.size() < length)
            if (!receive())
                return std::nullopt;
        m_buffer.resize(length);
        return std::move(m_buffer);
    }

    void answer(const std::string& xml)
    {
        send("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(xml.size())
            + "\r\nConnection: close\r\n\r\n" + xml);
    }

private:
    static constexpr size_t kMaxHeaderBytes = 16 * 1024;

    int remainingMilliseconds() const
    {
        auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }

    bool receive()
    {
        pollfd readable { m_connection, POLLIN, 0 };
        if (poll(&readable, 1, remainingMilliseconds()) <= 0)
            return false;
        char chunk[16 * 1024];
        ssize_t count = recv(m_connection, chunk, sizeof chunk, MSG_DONTWAIT);
        if (count <= 0)
            return false;
        m_buffer.append(chunk, static_cast<size_t>(count));
        return true;
    }

    bool send(const std::string& data)
    {
        size_t sent = 0;
        while (sent < data.size()) {
            pollfd writable { m_connection, POLLOUT, 0 };
            if (poll(&writable, 1, remainingMilliseconds()) <= 0)
                return false;
            ssize_t count = ::send(m_connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (count <= 0 && errno != EAGAIN)
                return false;
            if (count > 0)
                sent += static_cast<size_t>(count);
        }
        return true;
    }

    std::optional<std::string> fail(const std::string& status)
    {
        send("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return std::nullopt;
    }

    int m_connection;
    std::chrono::steady_clock::time_point m_deadline;
    std::string m_buffer;
};

struct XmlRpcTransport::State {
    xmlrpc_c::registry registry;
    int listenSocket = -1;
    std::string address;
    unsigned port = 0;
};

XmlRpcTransport::XmlRpcTransport()
    : m_state(std::make_unique<State>())
{
}

XmlRpcTransport::~XmlRpcTransport()
{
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
    if (port > 65535 || inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address and port: " + address + ":" + std::to_string(port));
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
    m_state->port = ntohs(socketAddress.sin_port);
}

void XmlRpcTransport::work(int milliseconds)
{
    if (m_state->listenSocket < 0) {
        throw std::logic_error("XmlRpcTransport::work before bind");
    }
    pollfd listening { m_state->listenSocket, POLLIN, 0 };
    if (poll(&listening, 1, milliseconds) <= 0 || !(listening.revents & POLLIN))
        return;
    int connection = accept4(m_state->listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        return;
    HttpExchange exchange(connection, std::chrono::steady_clock::now() + std::chrono::seconds(kReadTimeoutSeconds));
    if (std::optional<std::string> request = exchange.readRequest())
        exchange.answer(processCall(*request));
    close(connection);
}

std::string XmlRpcTransport::boundAddress() const
{
    return m_state->listenSocket < 0 ? std::string() : m_state->address + ":" + std::to_string(m_state->port);
}

unsigned XmlRpcTransport::boundPort() const
{
    return m_state->port;
}

std::string XmlRpcTransport::processCall(const std::string& requestXml) const
{
    std::string response;
    if (!integerElementsAreWellFormed(requestXml)) {
        xmlrpc_c::fault fault("an integer value is not a number", xmlrpc_c::fault::CODE_PARSE);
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
