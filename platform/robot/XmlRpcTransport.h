#pragma once

#include <memory>
#include <string>

#include "core/robot/Transport.h"

namespace zo::platform::robot {

// XML-RPC over HTTP on a listening socket of its own. xmlrpc-c's registry
// reads the calls and writes the answers (methods, faults, introspection,
// "system.multicall", its size and nesting limits); the HTTP exchange around
// it is a small one of this class, one connection at a time on the thread
// that calls work(), because the library's HTTP server can neither wait for
// a bounded time nor serve a connection accepted elsewhere without sending
// unset bytes. Requests are answered on "/RPC2" and "/"; keep-alive is off
// and a client that stalls mid-request is dropped after the read timeout.
class XmlRpcTransport : public zo::robot::Transport {
public:
    XmlRpcTransport();
    ~XmlRpcTransport() override;

    void addMethod(const std::string& name, const std::string& help, Method method) override;
    void bind(const std::string& address, unsigned port) override;
    void work(int milliseconds) override;
    std::string boundAddress() const override;
    unsigned boundPort() const override;

    // Answers one request body as the HTTP server would (for the fuzz target).
    std::string processCall(const std::string& requestXml) const;

    static constexpr int kListenBacklog = 5;
    static constexpr unsigned kReadTimeoutSeconds = 5;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace zo::platform::robot
