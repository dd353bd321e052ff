#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/robot/Transport.h"

namespace zo::platform::robot {

// XML-RPC over HTTP on a loopback socket of its own. xmlrpc-c's registry
// reads the calls and writes the answers (methods, faults, introspection,
// "system.multicall", its size and nesting limits); the HTTP exchange around
// it is this class's, because the library's HTTP server can neither wait for
// a bounded time nor serve a connection accepted elsewhere.
//
// Anything on the machine can reach a loopback port, a web page included, so
// only a request that knows the per-run secret (the first path segment:
// "/<secret>/RPC2"), carries no Origin, names this host and port, is
// "text/xml" and passes the request check reaches the library. Several
// connections are read at once, each within its deadlines, so slow clients
// cannot keep a real one waiting; the methods still run one at a time on the
// thread that calls work(). A client is read as soon as it is accepted;
// connections whose request head has not arrived (nothing sent, or a part of
// the head), and answered ones (refused or not) that are read until their
// client closes, are held apart and give way to new ones (the oldest first,
// past maxPendingConnections, or maxPendingPerPeer for one peer), so clients
// that connect and stay silent, send a byte and stall, or keep the socket
// open after their answer cannot hold the server.
// Keep-alive is off.
class XmlRpcTransport : public zo::robot::Transport {
public:
    struct Limits {
        // From accepting a connection to the end of its request headers.
        std::chrono::milliseconds headerDeadline { 2000 };
        // From accepting to the end of its body, and for sending the answer.
        std::chrono::milliseconds requestDeadline { 5000 };
        // Requests served at once (their head read: the body being read or
        // the answer written).
        size_t maxConnections = 16;
        // Connections whose request head has not arrived or that were
        // answered, of all peers and of one peer address: past them the
        // oldest gives way to a new one.
        size_t maxPendingConnections = 256;
        size_t maxPendingPerPeer = 192;
    };

    explicit XmlRpcTransport(std::string secret);
    XmlRpcTransport(std::string secret, Limits limits);
    ~XmlRpcTransport() override;

    void addMethod(const std::string& name, const std::string& help, Method method) override;
    // Loopback addresses only (127.0.0.0/8); anything else throws.
    void bind(const std::string& address, unsigned port) override;
    void work(int milliseconds) override;
    std::string boundAddress() const override;
    unsigned boundPort() const override;

    // Answers one request body as the HTTP server would (for the fuzz target).
    std::string processCall(const std::string& requestXml) const;

    static constexpr int kListenBacklog = 128;
    static constexpr size_t kMaxAcceptsPerRound = 64;

private:
    struct State;
    // Whether one more connection awaiting its head may be accepted at round.
    static bool hasRoomForPending(const State& state, std::chrono::steady_clock::time_point round);
    // Room for one more connection of peer (an IPv4 address, network
    // order): evicts connections that have awaited their head since well
    // before round, as the limits say.
    static void makeRoom(State& state, uint32_t peer, std::chrono::steady_clock::time_point round);

    std::unique_ptr<State> m_state;
};

} // namespace zo::platform::robot
