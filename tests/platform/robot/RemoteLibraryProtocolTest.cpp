/*
 * Exercises the robot server library through its XML-RPC transport, without the application's own
 * keywords. One test serves a handful of sample keywords and lets an external Python client script
 * judge the answers by its exit status. The other checks which addresses bind() refuses, and that
 * a refused bind leaves no bound address behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "core/robot/Server.h"
#include "platform/robot/RobotAccess.h"
#include "platform/robot/XmlRpcTransport.h"

using zo::platform::robot::XmlRpcTransport;

namespace {

// A server with a few keywords on an ephemeral loopback port, served on a
// thread of its own as the application serves its robot server.
class ServedKeywords {
public:
    // Keywords are registered and the port is bound before the thread starts, so the serving
    // thread finds the server fully set up.
    ServedKeywords()
        : server(std::make_unique<XmlRpcTransport>(secret))
    {
        server.make_keyword().name("add").doc("").body([](int a, int b) { return a + b; });
        server.make_keyword().name("half").doc("").body([](double value) { return value / 2; });
        // Text "ab" with times 3 gives "ababab"; zero or a negative count gives an empty string.
        server.make_keyword().name("echo").doc("Repeats the text", { "text" }).body([](std::string text, int times) {
            std::string out;
            for (int i = 0; i < times; ++i)
                out += text;
            return out;
        });
        server.make_keyword().name("Stop All Decks").doc("").body([] {});
        // The bool return type is spelled out because a body that only throws would otherwise be
        // deduced as void.
        server.make_keyword().name("fail").doc("").body(
            []() -> bool { throw std::out_of_range("deck 9 does not exist"); });
        server.bind("127.0.0.1", 0);
        thread = std::thread([this] {
            while (running.load())
                server.work(10);
        });
    }
    ~ServedKeywords()
    {
        // The loop tests the flag between calls to work(), so it ends after the current one. The
        // join must come before the members go, as destroying a joinable std::thread ends the
        // process.
        running = false;
        thread.join();
    }

    // Declared before server, whose initializer reads it; members are initialized in declaration
    // order.
    const std::string secret = zo::platform::robot::makeRobotSecret();
    zo::robot::server server;
    std::atomic<bool> running { true };
    std::thread thread;
};

TEST(RemoteLibraryProtocol, PythonClientSeesTheRemoteLibraryInterface)
{
    ServedKeywords served;
    ASSERT_NE(served.server.boundPort(), 0u);
    EXPECT_EQ(served.server.boundAddress(), "127.0.0.1:" + std::to_string(served.server.boundPort()));
    std::string command = std::string("python3 ") + REMOTE_LIBRARY_CLIENT + " "
        + std::to_string(served.server.boundPort()) + " " + served.secret;
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(RemoteLibraryProtocol, BusyPortIsRefusedWithTheFixedText)
{
    int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still zero here, so the system picks the port; getsockname() below writes the
    // chosen one back into address.
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    socklen_t length = sizeof address;
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);

    zo::robot::server server(std::make_unique<XmlRpcTransport>("secret"));
    try {
        // The holder is still listening on this port, and ntohs() turns it back into host byte
        // order.
        server.bind("127.0.0.1", ntohs(address.sin_port));
        ADD_FAILURE() << "bound a busy port";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "can't bind to port for robotframework");
    }
    EXPECT_EQ(server.boundAddress(), "");
    EXPECT_THROW(server.bind("not an address", 0), std::runtime_error);
    // Only loopback: anyone who reaches another address could drive the application.
    for (const char* open : { "0.0.0.0", "10.0.0.5", "192.168.1.2" })
        EXPECT_THROW(server.bind(open, 0), std::runtime_error) << open;
    EXPECT_EQ(server.boundAddress(), "");
    close(holder);
}

} // namespace
