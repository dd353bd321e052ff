#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/robot/Server.h"
#include "platform/robot/RobotAccess.h"
#include "platform/robot/XmlRpcTransport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"

using zo::platform::robot::XmlRpcTransport;

namespace {

const std::string kTransportSecret = "0123456789abcdef0123456789abcdef";

// One keyword served on an ephemeral loopback port by a thread of its own.
class Served {
public:
    explicit Served(XmlRpcTransport::Limits limits)
        : server(std::make_unique<XmlRpcTransport>(kTransportSecret, limits))
    {
        server.make_keyword().name("Get Version").doc("").body([] { return std::string("1"); });
        server.bind("127.0.0.1", 0);
        thread = std::thread([this] {
            while (running.load())
                server.work(10);
        });
    }
    ~Served()
    {
        running = false;
        thread.join();
    }

    // A connected client whose reads give up after a generous bound.
    int connect() const
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        timeval bound { 20, 0 };
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        const sockaddr_in address = loopback();
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        return fd;
    }

    // A flooding client: its connection is asked for, not waited for.
    int connectWithoutWaiting() const
    {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const sockaddr_in address = loopback();
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        return fd;
    }

    std::string request() const
    {
        const std::string body = "<?xml version=\"1.0\"?><methodCall><methodName>run_keyword</methodName><params>"
                                 "<param><value>Get Version</value></param><param><value><array><data/></array>"
                                 "</value></param></params></methodCall>";
        return "POST /" + kTransportSecret + "/RPC2 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.boundPort())
            + "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    zo::robot::server server;
    std::atomic<bool> running { true };
    std::thread thread;

private:
    sockaddr_in loopback() const
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(server.boundPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
};

void sendAll(int fd, const std::string& text)
{
    ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// Everything up to the server's close (or the client's read bound).
std::string readToEnd(int fd)
{
    std::string answer;
    char chunk[4096];
    ssize_t count;
    while ((count = recv(fd, chunk, sizeof chunk, 0)) > 0)
        answer.append(chunk, static_cast<size_t>(count));
    return answer;
}

bool stillOpen(int fd)
{
    char byte;
    return recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// The flood tests' limits: a real request held until the flood's
// connections time out would take 20 s, one served at once takes
// milliseconds; the 10 s bound between them leaves a loaded machine room
// (the default 2 s deadline equalled the bound, and a starved run crossed it).
XmlRpcTransport::Limits floodLimits()
{
    XmlRpcTransport::Limits limits;
    limits.headerDeadline = std::chrono::seconds(20);
    limits.requestDeadline = std::chrono::seconds(20);
    return limits;
}

// Three real requests in turn, each answered (PASS) well before the flood's
// connections could time out.
void expectRealRequestsAnsweredPromptly(const Served& served)
{
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        int real = served.connect();
        sendAll(real, served.request());
        const std::string answer = readToEnd(real);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_NE(answer.find("<string>PASS</string>"), std::string::npos) << answer;
        EXPECT_LT(took, std::chrono::seconds(10))
            << round << ": " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        close(real);
    }
}

TEST(XmlRpcTransport, SlowClientsDoNotKeepARealOneWaiting)
{
    XmlRpcTransport::Limits limits;
    limits.headerDeadline = std::chrono::seconds(60);
    limits.requestDeadline = std::chrono::seconds(60);
    Served served(limits);
    std::vector<int> slow;
    for (int i = 0; i < 12; ++i) {
        slow.push_back(served.connect());
        sendAll(slow.back(), "POST /" + kTransportSecret + "/RPC2 HTTP/1.1\r\nHost: 127.0.0.1");
    }
    int real = served.connect();
    sendAll(real, served.request());
    const std::string answer = readToEnd(real);
    EXPECT_NE(answer.find("<string>PASS</string>"), std::string::npos) << answer;
    // Answered while every slow client still holds its connection.
    for (int fd : slow) {
        EXPECT_TRUE(stillOpen(fd));
        close(fd);
    }
    close(real);
}

// Clients that connect and say nothing, re-opened as soon as they close,
// once held every slot (a real request waited 72 s in a 75-s flood): now a
// silent connection gives way to a new one, so a real request is answered
// at once while 400 of them churn.
TEST(XmlRpcTransport, ARealRequestIsAnsweredWhileSilentConnectionsChurn)
{
    Served served(floodLimits());
    std::atomic<bool> flooding { true };
    std::atomic<int> opened { 0 };
    std::thread flood([&] {
        std::vector<int> open;
        while (flooding.load()) {
            open.push_back(served.connectWithoutWaiting());
            ++opened;
            if (open.size() >= 400) {
                // Closed ones are re-opened at once.
                std::vector<int> still;
                for (int held : open) {
                    char byte;
                    if (recv(held, &byte, 1, MSG_DONTWAIT) == 0)
                        close(held);
                    else
                        still.push_back(held);
                }
                open = std::move(still);
                if (open.size() >= 400)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        for (int fd : open)
            close(fd);
    });
    const bool flooded = testing_support::waitUntil([&] { return opened.load() >= 400; });
    EXPECT_TRUE(flooded) << "only " << opened.load() << " idle connections opened";
    if (flooded)
        expectRealRequestsAnsweredPromptly(served);
    flooding = false;
    flood.join();
}

// Clients that send one byte of a request and stall once counted as requests
// being read and stopped the accepting until their header deadline (a real
// request waited 70 s behind 1,000 of them): now they wait apart, like silent
// ones, and give way to new connections.
TEST(XmlRpcTransport, ARealRequestIsAnsweredWhileAThousandHalfRequestsStall)
{
    Served served(floodLimits());
    constexpr size_t kStalled = 1000;
    std::atomic<bool> flooding { true };
    std::atomic<int> stalled { 0 };
    std::thread flood([&] {
        struct Client {
            int fd;
            bool sent;
        };
        std::vector<Client> open;
        while (flooding.load()) {
            while (open.size() < kStalled)
                open.push_back({ served.connectWithoutWaiting(), false });
            // One byte of a request once connected, then nothing; a client
            // the server closed is replaced at once.
            std::vector<Client> still;
            for (Client client : open) {
                char byte;
                if (client.sent && recv(client.fd, &byte, 1, MSG_DONTWAIT) == 0) {
                    close(client.fd);
                    continue;
                }
                if (!client.sent && send(client.fd, "P", 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
                    client.sent = true;
                    ++stalled;
                }
                still.push_back(client);
            }
            open = std::move(still);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (const Client& client : open)
            close(client.fd);
    });
    const bool flooded = testing_support::waitUntil([&] { return stalled.load() >= static_cast<int>(kStalled); });
    EXPECT_TRUE(flooded) << "only " << stalled.load() << " half-requests sent";
    if (flooded)
        expectRealRequestsAnsweredPromptly(served);
    flooding = false;
    flood.join();
}

// Clients that send a whole request, get their answer (a refusal without the
// secret, or a real answer) and keep the socket open once held a request slot
// each until the drain deadline (a real request waited 20-36 s behind 1,000
// refused ones): now an answered connection holds no slot and gives way to
// new ones, so a real request is answered at once.
TEST(XmlRpcTransport, ARealRequestIsAnsweredWhileAThousandAnsweredClientsLinger)
{
    Served served(floodLimits());
    constexpr size_t kLingering = 1000;
    const std::string refused = "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(served.server.boundPort())
        + "\r\nContent-Type: text/xml\r\nContent-Length: 0\r\n\r\n";
    const std::string real = served.request();
    std::atomic<bool> flooding { true };
    std::atomic<int> sent { 0 };
    std::thread flood([&] {
        struct Client {
            int fd;
            bool sent;
        };
        std::vector<Client> open;
        size_t made = 0;
        while (flooding.load()) {
            while (open.size() < kLingering)
                open.push_back({ served.connectWithoutWaiting(), false });
            // One request once connected (every fourth a real one), then
            // nothing: the answer is never read and the socket stays open
            // until the server closes it; such a client is replaced at once.
            std::vector<Client> still;
            for (Client client : open) {
                char byte;
                if (client.sent && recv(client.fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0) {
                    close(client.fd);
                    continue;
                }
                const std::string& request = made % 4 == 3 ? real : refused;
                if (!client.sent
                    && send(client.fd, request.data(), request.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                        == static_cast<ssize_t>(request.size())) {
                    client.sent = true;
                    ++made;
                    ++sent;
                }
                still.push_back(client);
            }
            open = std::move(still);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (const Client& client : open)
            close(client.fd);
    });
    const bool flooded = testing_support::waitUntil([&] { return sent.load() >= static_cast<int>(kLingering); });
    EXPECT_TRUE(flooded) << "only " << sent.load() << " requests sent";
    if (flooded)
        expectRealRequestsAnsweredPromptly(served);
    flooding = false;
    flood.join();
}

TEST(XmlRpcTransport, HeadersMustArriveWithinTheDeadlineEvenAsATrickle)
{
    XmlRpcTransport::Limits limits;
    limits.headerDeadline = std::chrono::milliseconds(300);
    Served served(limits);
    int silent = served.connect();
    int trickle = served.connect();
    const auto start = std::chrono::steady_clock::now();
    const std::string head = "POST /" + kTransportSecret + "/RPC2 HTTP/1.1\r\nHost: 127.0.0.1:1\r\nX-Pad: ";
    sendAll(trickle, head);
    // A byte every 50 ms keeps the connection busy but not alive.
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        closed = send(trickle, "a", 1, MSG_NOSIGNAL) != 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        char byte;
        closed = closed || recv(trickle, &byte, 1, MSG_DONTWAIT) == 0;
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(readToEnd(silent), ""); // closed without an answer
    close(silent);
    close(trickle);
    // Still serving.
    int real = served.connect();
    sendAll(real, served.request());
    EXPECT_NE(readToEnd(real).find("PASS"), std::string::npos);
    close(real);
}

TEST(RobotAccess, TheAddressFileIsTheUsersAloneAndNoLinkIsFollowed)
{
    testing_support::ScratchFolder dir;
    const std::string secret = zo::platform::robot::makeRobotSecret();
    EXPECT_EQ(secret.size(), 32u);
    EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(zo::platform::robot::makeRobotSecret(), secret);

    const std::string path = dir.path() + "/robot-address";
    dir.write("robot-address", "an older run's address");
    chmod(path.c_str(), 0644);
    const std::string address = zo::platform::robot::robotAddress("127.0.0.1:8271", secret);
    EXPECT_EQ(address, "http://127.0.0.1:8271/" + secret + "/RPC2");
    zo::platform::robot::writeRobotAddressFile(path, address);
    struct stat info { };
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, address);

    const std::string target = dir.path() + "/elsewhere";
    const std::string link = dir.path() + "/linked";
    symlink(target.c_str(), link.c_str());
    EXPECT_THROW(zo::platform::robot::writeRobotAddressFile(link, address), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(target));
    const std::string fifo = dir.path() + "/fifo";
    mkfifo(fifo.c_str(), 0600);
    EXPECT_THROW(zo::platform::robot::writeRobotAddressFile(fifo, address), std::runtime_error);
}

} // namespace

namespace {

// An answer XML-RPC cannot carry (the library recursed until its stack ran
// out writing an infinity) is a fault; text XML cannot hold goes as binary.
TEST(XmlRpcTransport, AnswersXmlCannotCarryAreFaultsOrBinary)
{
    XmlRpcTransport transport(kTransportSecret);
    transport.addMethod("infinite", "", [](const zo::robot::Value::Array&) {
        return zo::robot::Value(zo::robot::Value::Array { 1.0, std::numeric_limits<double>::infinity() });
    });
    transport.addMethod("control", "", [](const zo::robot::Value::Array&) { return zo::robot::Value("a\001b"); });
    const auto call = [&](const std::string& method) {
        return transport.processCall(
            "<?xml version=\"1.0\"?><methodCall><methodName>" + method + "</methodName><params></params></methodCall>");
    };
    const std::string infinite = call("infinite");
    EXPECT_NE(infinite.find("<fault>"), std::string::npos) << infinite;
    EXPECT_NE(infinite.find("not a finite number"), std::string::npos) << infinite;
    const std::string control = call("control");
    const size_t binary = control.find("<base64>");
    EXPECT_NE(binary, std::string::npos) << control;
    EXPECT_NE(control.find("YQFi", binary), std::string::npos) << control; // "a", 0x01, "b"
}

} // namespace
