#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/robot/RobotModule.h"
#include "core/robot/Server.h"

namespace zo::kesk {

// The application's remote-library server: "Get Version" and the keyword
// modules, served on a thread of its own. Built, started and stopped on the
// main thread.
class RobotServer {
public:
    static constexpr unsigned kPort = 8271;
    // Loopback only: the keywords can load tracks, tap and type. Another
    // loopback address only by setting.
    static constexpr const char* kDefaultAddress = "127.0.0.1";
    // What "Get Version" answers.
    static const char* const kVersion;

    RobotServer(const RobotTestContext& context, std::unique_ptr<zo::robot::Transport> transport);
    // Stops the serving thread first.
    ~RobotServer();
    RobotServer(const RobotServer&) = delete;
    RobotServer& operator=(const RobotServer&) = delete;

    // Binds address:port, logs "Robot Server Started at <address>:<port>" and
    // starts serving. Throws std::runtime_error "can't bind to port for
    // robotframework" before any thread starts.
    void start(const std::string& address = kDefaultAddress, unsigned port = kPort);
    // Main thread, before the session stops serving commands. Ends the
    // serving loop and joins the thread, running the commands a keyword
    // still waits for meanwhile.
    void stop();
    bool isRunning() const { return m_running.load(); }
    unsigned boundPort() const { return m_server->boundPort(); }
    // "address:port"; empty before start.
    std::string boundAddress() const { return m_server->boundAddress(); }

private:
    void setupKeywords();
    void serve();

    std::unique_ptr<zo::robot::server> m_server;
    // Read only while the constructor runs; the keywords keep their own copies.
    const RobotTestContext* m_context;
    std::shared_ptr<CommandQueue> m_commandQueue;
    std::vector<std::shared_ptr<RobotModule>> m_modules;
    std::thread m_thread;
    std::atomic<bool> m_running { false };
    // True while the serving thread runs its loop (its last keyword included).
    std::atomic<bool> m_serving { false };
};

} // namespace zo::kesk
