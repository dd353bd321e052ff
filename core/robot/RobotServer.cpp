#include "core/robot/RobotServer.h"

#include <chrono>
#include <pthread.h>

#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {
// Serving slices and the sleeps between them (milliseconds): a request waits
// at most this long, and the idle thread costs next to nothing.
constexpr int kServingSliceMs = 10;
constexpr auto kIdleSleep = std::chrono::milliseconds(10);
} // namespace

const char* const RobotServer::kVersion = "Turnova DJ " TURNOVA_VERSION;

RobotServer::RobotServer(const RobotTestContext& context, std::unique_ptr<zo::robot::Transport> transport)
    : m_server(std::make_unique<zo::robot::server>(std::move(transport)))
    , m_context(&context)
    , m_commandQueue(context.commandQueue)
    , m_modules { std::make_shared<test::DecksModule>(), std::make_shared<test::MixerModule>(),
        std::make_shared<test::UIModule>(), std::make_shared<test::BrowserModule>() }
{
    setupKeywords();
}

RobotServer::~RobotServer()
{
    stop();
}

void RobotServer::setupKeywords()
{
    m_server->make_keyword().name("Get Version").doc("Returns the application name and version").body([] {
        return std::string(kVersion);
    });
    for (const auto& module : m_modules)
        module->setupKeywords(*m_server, *m_context);
}

void RobotServer::start(const std::string& address, unsigned port)
{
    m_server->bind(address, port);
    zo::logger::Logger::instance().logf("Robot Server Started at %s\n", m_server->boundAddress().c_str());
    m_running.store(true);
    m_serving.store(true);
    m_thread = std::thread([this] {
        // Named, so that a measurement tells the robot's own cost apart.
        pthread_setname_np(pthread_self(), "Robot Server");
        serve();
        m_serving.store(false);
    });
}

void RobotServer::stop()
{
    m_running.store(false);
    if (!m_thread.joinable())
        return;
    // This is the main thread: a keyword that waits for it is served here,
    // so the loop can end (a closed queue ends such a keyword with FAIL).
    while (m_serving.load()) {
        if (m_commandQueue)
            m_commandQueue->processPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_thread.join();
}

void RobotServer::serve()
{
    while (m_running.load(std::memory_order_acquire)) {
        m_server->work(kServingSliceMs);
        std::this_thread::sleep_for(kIdleSleep);
    }
}

} // namespace zo::kesk
