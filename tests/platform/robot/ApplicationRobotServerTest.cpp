/*
 * Runs the application's robot server over its real XML-RPC transport and calls it from a separate
 * Python process. The fixture joins a command queue, a handler that records what the queue
 * delivers, and a server built on both. The tests cover a normal start, call and stop, a start on
 * a port already taken, and a stop while a keyword is still queued.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/robot/RobotServer.h"
#include "platform/robot/RobotAccess.h"
#include "platform/robot/XmlRpcTransport.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/ICCommandHandler.h"

using ::testing::ElementsAre;
using testing_support::LogCapture;
using zo::platform::robot::XmlRpcTransport;

namespace {

class CountingHandler : public ICCommandHandler {
public:
    void handleCommand(Command& command) override
    {
        // The tests read types under this same mutex, so a command handled on another thread can't
        // race with the check.
        std::lock_guard<std::mutex> lock(mutex);
        types.push_back(command.getType());
    }
    std::mutex mutex;
    std::vector<int> types;
};

const std::string kSecret = zo::platform::robot::makeRobotSecret();

int runPython(const std::string& script, unsigned port)
{
    // The shell receives the script inside single quotes, so a script may use only double quotes.
    // A failed assert makes Python exit with a non-zero status, which the caller sees as a result
    // other than 0.
    std::string command = "python3 -c 'import sys, xmlrpc.client\nproxy = xmlrpc.client.ServerProxy(\""
        + zo::platform::robot::robotAddress("127.0.0.1:" + std::to_string(port), kSecret) + "\")\n" + script + "'";
    return std::system(command.c_str());
}

class ApplicationRobotServer : public ::testing::Test {
protected:
    ApplicationRobotServer()
    {
        // Set before the server is built, since the server is constructed from this context.
        context.commandQueue = queue;
        robot = std::make_unique<zo::kesk::RobotServer>(context, std::make_unique<XmlRpcTransport>(kSecret));
    }

    CountingHandler handler;
    // Takes the handler's address, so handler has to be declared above it. Members are destroyed
    // in reverse order: robot goes first, while the queue and handler still exist.
    std::shared_ptr<zo::kesk::CommandQueue> queue = std::make_shared<zo::kesk::CommandQueue>(&handler);
    zo::kesk::RobotTestContext context;
    std::unique_ptr<zo::kesk::RobotServer> robot;
};

TEST_F(ApplicationRobotServer, ServesOnLoopbackAndLogsTheBoundAddress)
{
    LogCapture log;
    // Port 0 lets the system choose a free port, and boundPort() then gives the real one for the
    // log check and the client.
    robot->start("127.0.0.1", 0);
    const unsigned port = robot->boundPort();
    EXPECT_THAT(log.take(), ElementsAre("Robot Server Started at 127.0.0.1:" + std::to_string(port) + "\n"));
    EXPECT_EQ(
        runPython(
            "names = proxy.get_keyword_names()\n"
            "assert len(names) == 24 and names[0] == \"Double Tap\" and names[-1] == \"Toggle Playback Of Deck\", "
            "names\n"
            "assert proxy.run_keyword(\"Get Version\", []) == {\"status\": \"PASS\", \"return\": \"Turnova "
            "DJ " TURNOVA_VERSION "\"}\n",
            port),
        0);
    robot->stop();
    EXPECT_FALSE(robot->isRunning());
}

TEST_F(ApplicationRobotServer, ABusyPortThrowsAndStartsNothing)
{
    robot->start("127.0.0.1", 0);
    zo::kesk::RobotTestContext other { nullptr, queue, nullptr };
    zo::kesk::RobotServer second(other, std::make_unique<XmlRpcTransport>(kSecret));
    try {
        second.start("127.0.0.1", robot->boundPort());
        ADD_FAILURE() << "started on a busy port";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "can't bind to port for robotframework");
    }
    EXPECT_FALSE(second.isRunning());
}

// Closing the application while a keyword waits for the main thread: stop()
// runs the waiting command and joins the serving thread; nothing hangs.
TEST_F(ApplicationRobotServer, StopWhileAKeywordWaitsForTheMainThread)
{
    robot->start("127.0.0.1", 0);
    const unsigned port = robot->boundPort();
    int clientStatus = -1;
    std::thread client([&] {
        clientStatus = runPython("assert proxy.run_keyword(\"Stop All Decks\", [])[\"status\"] == \"PASS\"\n", port);
    });
    // A non-zero count shows that the client's keyword has reached the queue, so stop() below
    // really meets a waiting command.
    while (queue->pendingCount() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    robot->stop(); // nobody else drains the queue
    // clientStatus is a plain int written by the client thread; only the join makes it right to
    // read it.
    client.join();
    EXPECT_EQ(clientStatus, 0);
    std::lock_guard<std::mutex> lock(handler.mutex);
    EXPECT_THAT(handler.types, ElementsAre(kCmdPauseDecks));
}

} // namespace
