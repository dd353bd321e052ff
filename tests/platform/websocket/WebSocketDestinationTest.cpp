#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/websocket/WebSocketDestination.h"
#include "tests/support/LoopbackWebSocketServer.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/WaitUntil.h"
#include "vekit/base/FeatureToggles.h"
#include "vekit/base/Logger.h"

using testing_support::OutputCapture;
using zo::platform::websocket::WebSocketDestination;

namespace {

const std::string kStart = "{ \"logStart\" : { \"name\" : \"console.log\" } }";
const std::string kEnd = "{ \"logEnd\" : { \"name\" : \"console.log\" } }";

std::string line(const std::string& data)
{
    return "{ \"logLine\" : { \"name\" : \"console.log\", \"data\" : \"" + data + "\" } }";
}

// A loopback port on which nothing listens.
// A loopback port that refuses connections for as long as this lives: the
// socket is bound but never listens, so no other test can take the port.
class ClosedPort {
public:
    ClosedPort()
        : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~ClosedPort() { ::close(m_fd); }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    uint16_t port() const { return m_port; }

private:
    int m_fd;
    uint16_t m_port = 0;
};

TEST(WebSocketDestinationTest, EncodesLinesByteByByte)
{
    EXPECT_EQ(WebSocketDestination::encode("ok\n"), "ok%0A");
    EXPECT_EQ(WebSocketDestination::encode("a-b.c_d~e f"), "a-b.c_d~e%20f");
    EXPECT_EQ(WebSocketDestination::encode("\"\\"), "%22%5C");
    EXPECT_EQ(WebSocketDestination::encode("\xc3\xa9"), "%C3%A9");
    EXPECT_EQ(WebSocketDestination::lineMessage("ok\n"), line("ok%0A"));
    EXPECT_EQ(WebSocketDestination::startMessage(), kStart);
    EXPECT_EQ(WebSocketDestination::endMessage(), kEnd);
}

TEST(WebSocketDestinationTest, OneSessionCarriesEveryLineInOrder)
{
    LoopbackWebSocketServer server;
    WebSocketDestination destination(server.uri());
    destination.log("before start\n"); // dropped: not started
    destination.start();
    // Logged before the connection stands: queued, sent after the start message.
    destination.log("ok\n");
    destination.log("quote \" backslash \\ e\xc3\xa9\n");
    destination.log("third");
    ASSERT_EQ(server.waitForMessages(4).size(), 4u);
    destination.stop();
    destination.log("while stopped\n");
    const std::vector<std::string> messages = server.waitForMessages(5);
    EXPECT_EQ(messages,
        std::vector<std::string>(
            { kStart, line("ok%0A"), line("quote%20%22%20backslash%20%5C%20e%C3%A9%0A"), line("third"), kEnd }));
    EXPECT_TRUE(server.waitForCloses(1));
}

TEST(WebSocketDestinationTest, LinesLeftAtStopFollowTheNextSessionStart)
{
    LoopbackWebSocketServer server;
    WebSocketDestination destination(server.uri());
    std::vector<std::string> expectedLines;
    destination.start();
    for (int i = 0; i < 200; ++i) {
        destination.log("line " + std::to_string(i));
        expectedLines.push_back(line("line%20" + std::to_string(i)));
    }
    destination.stop();
    ASSERT_TRUE(server.waitForCloses(1));
    destination.start();
    ASSERT_GE(server.waitForMessages(1).size(), 1u);
    // Wait until everything arrived, then end the second session.
    ASSERT_TRUE(testing_support::waitUntil([&] { return destination.queuedLineCount() == 0; }));
    destination.stop();
    ASSERT_TRUE(server.waitForCloses(2));

    // Two sessions, each framed by start and end, together carrying every
    // line once and in order.
    std::vector<std::string> lines;
    int starts = 0;
    int ends = 0;
    bool open = false;
    for (const std::string& message : server.messages()) {
        if (message == kStart) {
            EXPECT_FALSE(open);
            open = true;
            ++starts;
        } else if (message == kEnd) {
            EXPECT_TRUE(open);
            open = false;
            ++ends;
        } else {
            EXPECT_TRUE(open);
            lines.push_back(message);
        }
    }
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(lines, expectedLines);
}

TEST(WebSocketDestinationTest, UnreachableEndpointIsReportedNotThrown)
{
    const ClosedPort closed;
    WebSocketDestination destination("ws://127.0.0.1:" + std::to_string(closed.port()));
    OutputCapture captured;
    EXPECT_NO_THROW(destination.start());
    destination.log("kept for later\n");
    EXPECT_TRUE(captured.waitFor("zo::logger::WebSocketDestination failed to startSession\n")) << captured.text();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NO_THROW(destination.stop());
    // Closing a client that never connected succeeds with this client
    // library, so no "disconnect" report need follow; nothing else may.
    const std::string text = captured.text();
    EXPECT_EQ(text.find("failed to sendOneLog"), std::string::npos) << text;
    EXPECT_EQ(text.find("failed to start\n"), std::string::npos) << text;
    EXPECT_EQ(destination.queuedLineCount(), 1u);
}

TEST(WebSocketDestinationTest, InvalidUriReportsConnectAndStart)
{
    WebSocketDestination destination("not a uri at all");
    OutputCapture errors;
    EXPECT_NO_THROW(destination.start());
    const std::string captured = errors.stop();
    EXPECT_NE(captured.find("failed to connect\n"), std::string::npos) << captured;
    EXPECT_NE(captured.find("failed to start\n"), std::string::npos) << captured;
    destination.log("not started, not kept");
    EXPECT_EQ(destination.queuedLineCount(), 0u);
}

TEST(WebSocketDestinationTest, QueueKeepsTheNewestLinesAndReportsTheDropped)
{
    LoopbackWebSocketServer server;
    server.setRefusing(true);
    WebSocketDestination destination(server.uri(), 3);
    {
        OutputCapture captured;
        destination.start(); // fails: lines collect
        for (int i = 0; i < 5; ++i) {
            destination.log("l" + std::to_string(i));
        }
        EXPECT_EQ(destination.queuedLineCount(), 3u);
        EXPECT_TRUE(captured.waitFor("failed to startSession"));
        destination.stop();
    }

    server.setRefusing(false);
    destination.start();
    const std::vector<std::string> messages = server.waitForMessages(6);
    EXPECT_EQ(messages,
        std::vector<std::string>({ kStart,
            line(WebSocketDestination::encode(
                "zo::logger::WebSocketDestination queue full: dropping the oldest lines\n")),
            line("l2"), line("l3"), line("l4"),
            line(WebSocketDestination::encode("zo::logger::WebSocketDestination dropped 2 lines\n")) }));
    destination.stop();
    EXPECT_EQ(server.waitForMessages(7).back(), kEnd);
}

// A burst far beyond the queue into a working server: each outage is
// reported once as it begins and once with its count as it ends, and the
// counts and the lines sent add up to the burst.
TEST(WebSocketDestinationTest, OneDroppedReportPerOutage)
{
    LoopbackWebSocketServer server;
    WebSocketDestination destination(server.uri(), 1000);
    destination.start();
    ASSERT_EQ(server.waitForMessages(1).size(), 1u);
    const int burst = 100000;
    for (int i = 0; i < burst; ++i) {
        destination.log("burst line " + std::to_string(i) + "\n");
    }
    const std::string begins = line(
        WebSocketDestination::encode("zo::logger::WebSocketDestination queue full: dropping the oldest lines\n"));
    const std::string endsWith = WebSocketDestination::encode(" lines\n") + "\" } }";
    const std::string endPrefix = line(WebSocketDestination::encode("zo::logger::WebSocketDestination dropped "));
    const std::string endStart = endPrefix.substr(0, endPrefix.size() - std::string("\" } }").size());
    // Done when the queue has drained and the last outage is reported.
    EXPECT_TRUE(testing_support::waitUntil(
        [&] {
            const std::vector<std::string> messages = server.messages();
            return destination.queuedLineCount() == 0 && !messages.empty() && messages.back().rfind(endStart, 0) == 0;
        },
        testing_support::kGenerousWait, std::chrono::milliseconds(20)));
    destination.stop();
    long dropped = 0;
    int lines = 0;
    int outagesBegun = 0;
    int outagesEnded = 0;
    for (const std::string& message : server.messages()) {
        if (message == begins) {
            EXPECT_EQ(outagesBegun, outagesEnded) << "an outage begins twice";
            ++outagesBegun;
        } else if (message.rfind(endStart, 0) == 0) {
            EXPECT_EQ(outagesBegun, outagesEnded + 1) << "an outage ends twice";
            ++outagesEnded;
            dropped += std::stol(message.substr(endStart.size()));
        } else if (message.find("burst%20line") != std::string::npos) {
            ++lines;
        }
    }
    EXPECT_GE(outagesBegun, 1);
    EXPECT_LE(outagesBegun, 10);
    EXPECT_EQ(outagesBegun, outagesEnded);
    EXPECT_EQ(dropped + lines, burst);
}

// The stop that ends a session returns once the end message is sent: the
// process may exit right after it.
TEST(WebSocketDestinationTest, StopSendsTheEndBeforeItReturns)
{
    LoopbackWebSocketServer server;
    WebSocketDestination destination(server.uri());
    destination.start();
    destination.log("last words\n");
    ASSERT_EQ(server.waitForMessages(2).size(), 2u);
    destination.stop();
    EXPECT_EQ(server.waitForMessages(3, std::chrono::milliseconds(0)),
        std::vector<std::string>({ kStart, line("last%20words%0A"), kEnd }));
}

// A server that stops answering holds a stop up for at most about a second.
TEST(WebSocketDestinationTest, StopWaitsAtMostASecondForASlowServer)
{
    LoopbackWebSocketServer server;
    server.onMessage([](const std::string& message) {
        if (message.find("stall") != std::string::npos) {
            std::this_thread::sleep_for(std::chrono::seconds(3));
        }
        return true;
    });
    WebSocketDestination destination(server.uri());
    destination.start();
    destination.log("stall\n");
    ASSERT_EQ(server.waitForMessages(2).size(), 2u);
    const auto begin = std::chrono::steady_clock::now();
    destination.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1500));
}

// A server that accepts the connection and never answers the handshake:
// stop and destruction together take about a second, not one each, and the
// outage's count is told on standard error as no session carries it.
TEST(WebSocketDestinationTest, SilentServerHoldsStopAndExitAtMostASecond)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0); // the kernel accepts; nobody answers
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string uri = "ws://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    OutputCapture errors;
    std::chrono::steady_clock::time_point begin;
    const std::size_t sessionsBefore = WebSocketDestination::sessionsAlive();
    {
        WebSocketDestination destination(uri, 3);
        destination.start();
        for (int i = 0; i < 5; ++i) {
            destination.log("l" + std::to_string(i));
        }
        begin = std::chrono::steady_clock::now();
        destination.stop();
    }
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::milliseconds(1300));
    EXPECT_TRUE(errors.waitFor("zo::logger::WebSocketDestination dropped 2 lines\n", std::chrono::seconds(1)))
        << errors.text();
    // The abandoned connection fails once the listener goes; its session
    // ends with it, before the process may.
    ::close(listener);
    EXPECT_TRUE(testing_support::waitUntil([&] { return WebSocketDestination::sessionsAlive() == sessionsBefore; }))
        << "the abandoned session never ended";
    errors.stop();
}

// A stop in the middle of an outage still sends the outage's count before
// the end: the lines sent, the counts and the lines left add up.
TEST(WebSocketDestinationTest, StopDuringAnOutageKeepsTheDroppedReport)
{
    LoopbackWebSocketServer server;
    WebSocketDestination destination(server.uri(), 4);
    destination.start();
    ASSERT_EQ(server.waitForMessages(1).size(), 1u);
    const long burst = 20000;
    for (long i = 0; i < burst; ++i) {
        destination.log("b" + std::to_string(i));
    }
    destination.stop();
    const long left = static_cast<long>(destination.queuedLineCount());
    ASSERT_TRUE(server.waitForCloses(1));
    const std::vector<std::string> messages = server.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), kEnd);
    const std::string countPrefix = line(WebSocketDestination::encode("zo::logger::WebSocketDestination dropped "));
    const std::string countStart = countPrefix.substr(0, countPrefix.size() - std::string("\" } }").size());
    const std::string linePrefix = line("b");
    const std::string lineStart = linePrefix.substr(0, linePrefix.size() - std::string("\" } }").size());
    long dropped = 0;
    long lines = 0;
    for (const std::string& message : messages) {
        if (message.rfind(countStart, 0) == 0) {
            dropped += std::stol(message.substr(countStart.size()));
        } else if (message.rfind(lineStart, 0) == 0) {
            ++lines;
        }
    }
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(dropped + lines + left, burst);
}

TEST(WebSocketDestinationTest, ServerDroppingTheConnectionEndsTheSessionQuietly)
{
    LoopbackWebSocketServer server;
    // The server closes the connection as soon as the session starts.
    server.onMessage([](const std::string&) { return false; });
    WebSocketDestination destination(server.uri());
    OutputCapture errors;
    destination.start();
    ASSERT_TRUE(server.waitForCloses(1));
    for (int i = 0; i < 20; ++i) {
        EXPECT_NO_THROW(destination.log("after the drop\n"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NO_THROW(destination.stop());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    errors.stop();
    EXPECT_EQ(server.messages().front(), kStart);
}

// The destination the logger adds lives until process exit, so it is given
// an endpoint that fails at once, before any connection is under way: its
// report on standard error shows that it was added and started.
TEST(WebSocketDestinationTest, LoggerAddsItOnlyWhenToggleSevenIsOn)
{
    zo::logger::Logger& logger = zo::logger::Logger::instance();
    const std::map<int, std::string> names = { { 7, "enable_websocket_logging" } };
    const std::string endpoint = "not a uri at all";

    zo::vekit::FeatureToggles::install(zo::vekit::FeatureToggles(names, { { 7, false } }));
    zo::platform::websocket::addWebSocketDestinationIfEnabled(logger, endpoint);
    OutputCapture quiet;
    logger.start();
    logger.stop();
    EXPECT_EQ(quiet.stop(), "");

    zo::vekit::FeatureToggles::install(zo::vekit::FeatureToggles(names, { { 7, true } }));
    zo::platform::websocket::addWebSocketDestinationIfEnabled(logger, endpoint);
    OutputCapture reported;
    logger.start();
    logger.stop();
    EXPECT_NE(reported.stop().find("zo::logger::WebSocketDestination failed to start\n"), std::string::npos);
}

} // namespace
