#pragma once

#include <functional>
#include <string>

#include "core/robot/Value.h"

namespace zo::robot {

// The XML-RPC over HTTP transport the remote-library server runs on: it owns
// the listening socket, reads requests, calls the registered methods and
// writes their answers (a Fault thrown by a method becomes an XML-RPC fault).
// Introspection ("system.listMethods", "system.methodHelp") and
// "system.multicall" are the transport's own.
class Transport {
public:
    using Method = std::function<Value(const Value::Array& params)>;

    virtual ~Transport() = default;
    virtual void addMethod(const std::string& name, const std::string& help, Method method) = 0;
    // Opens the listening socket on an IPv4 address ("127.0.0.1"); port 0
    // picks a free one. Throws std::runtime_error on failure.
    virtual void bind(const std::string& address, unsigned port) = 0;
    // Serves what is ready, waiting for activity at most this long; every
    // method runs inside this call on the calling thread.
    virtual void work(int milliseconds) = 0;
    // "address:port" actually bound; empty before bind.
    virtual std::string boundAddress() const = 0;
    virtual unsigned boundPort() const = 0;
};

} // namespace zo::robot
