/*
 * Lets tests call a robot server's methods without a network: registration fills containers owned
 * by the test, and binding fails as on a busy port.
 */
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/robot/Transport.h"

namespace robot_testing {

// Records the methods the server registers and calls them directly.
class RecordingTransport : public zo::robot::Transport {
public:
    struct Registered {
        std::string help;
        Method method;
    };
    // Only references are kept, so both containers must outlive the transport.
    explicit RecordingTransport(std::map<std::string, Registered>& methods, std::vector<std::string>& order)
        : m_methods(methods)
        , m_order(order)
    {
    }
    void addMethod(const std::string& name, const std::string& help, Method method) override
    {
        m_order.push_back(name);
        // A name registered again replaces its entry here but appears twice in the order.
        m_methods[name] = { help, std::move(method) };
    }
    void bind(const std::string&, unsigned) override { throw std::runtime_error("port taken"); }
    void work(int) override { }
    std::string boundAddress() const override { return {}; }
    unsigned boundPort() const override { return 0; }

private:
    std::map<std::string, Registered>& m_methods;
    std::vector<std::string>& m_order;
};

} // namespace robot_testing
