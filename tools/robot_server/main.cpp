// Serves the application's robot keywords over XML-RPC with a headless
// stand-in for the application, for trying a test script without the
// application: python3 -c 'import sys, xmlrpc.client as x;
// print(x.ServerProxy(sys.argv[1]).get_keyword_names())' <printed address>.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "HeadlessRobotHost.h"
#include "core/robot/RobotFrameworkSetup.h"
#include "core/robot/RobotServer.h"
#include "platform/robot/RobotAccess.h"
#include "platform/robot/XmlRpcTransport.h"
#include "tools/command_line/VersionOption.h"
#include "vekit/base/ConsoleDestination.h"
#include "vekit/base/Logger.h"

namespace {

// The only state the signal handler and the main loop share. The handler does nothing but set it,
// because little else is allowed inside a signal handler; the loop reads it before each pass, so a
// stop takes effect after the current pass and its 10 ms sleep.
std::atomic<bool> g_stopRequested { false };

void requestStop(int)
{
    g_stopRequested = true;
}

const char* kUsage = "usage: turnova-robot-server [--address IPV4] [--port N] [--seconds S] [--item NAME]...\n"
                     "       turnova-robot-server --help\n"
                     "Serves the robot keywords (get_keyword_names, run_keyword, ...) on the\n"
                     "loopback address IPV4:N (default 127.0.0.1:8271; port 0 picks a free one)\n"
                     "until interrupted, or for S seconds, and prints the address a client\n"
                     "uses, with this run's secret: serving on http://IPV4:N/<secret>/RPC2.\n"
                     "Behind the keywords stands a stand-in for the application: two empty\n"
                     "decks, a library of the songs 1 to 100 and a screen holding an item of\n"
                     "each NAME given (none without --item), so that a gesture on another name\n"
                     "fails as it does on the application's screen. Commands, messages and\n"
                     "gestures are printed as they arrive.\n";

// Returns true only if the number ends where the text ends and is at most max, so "80x" and an
// empty text are refused. out is written even on a refusal, so a caller must not use it after
// false.
bool parseNumber(const char* text, unsigned long max, unsigned long& out)
{
    char* end = nullptr;
    // strtoul reports overflow through errno but never clears it, so an error left by an earlier
    // call would make a good number look bad.
    errno = 0;
    out = std::strtoul(text, &end, 10);
    // strtoul accepts a minus sign and wraps the value round: where unsigned long has 64 bits,
    // "-18446744073709551615" would come out as 1 and pass the limit, hence the test of the first
    // character.
    return *text && *end == '\0' && errno == 0 && out <= max && text[0] != '-';
}

} // namespace

int main(int argc, char** argv)
{
    if (command_line::answeredVersion(argc, argv))
        return 0;
    std::string address = zo::kesk::RobotServer::kDefaultAddress;
    unsigned long port = zo::kesk::RobotServer::kPort;
    // Zero means no time limit, which is why --seconds refuses 0 below.
    unsigned long seconds = 0;
    std::set<std::string> screenItems;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            command_line::printStandardOptions();
            return 0;
        }
        // An unknown last option reads argv[argc], null, and is named below as unknown.
        if (i + 1 >= argc
            && (option == "--address" || option == "--port" || option == "--seconds" || option == "--item")) {
            std::fprintf(stderr, "turnova-robot-server: %s needs a value (see --help)\n", option.c_str());
            return 2;
        }
        // Steps past the value too, so the loop's own increment lands on the next option.
        const char* value = argv[++i];
        if (option == "--address") {
            if (!zo::kesk::isLoopbackAddress(value)) {
                std::fprintf(stderr, "turnova-robot-server: not a loopback address: %s\n", value);
                return 2;
            }
            address = value;
        } else if (option == "--port") {
            // 0 passes here and leaves the choice of port to the system.
            if (!parseNumber(value, 65535, port)) {
                std::fprintf(stderr, "turnova-robot-server: not a port: %s\n", value);
                return 2;
            }
        } else if (option == "--item") {
            screenItems.insert(value);
        } else if (option == "--seconds") {
            if (!parseNumber(value, 86400, seconds) || seconds == 0) {
                std::fprintf(stderr, "turnova-robot-server: not a number of seconds: %s\n", value);
                return 2;
            }
        } else {
            std::fprintf(stderr, "turnova-robot-server: unknown option %s (see --help)\n", option.c_str());
            return 2;
        }
    }

    zo::logger::Logger::instance().addDestination(std::make_unique<zo::logger::ConsoleDestination>());
    zo::logger::Logger::instance().start();
    // The queue and the context keep plain pointers to the host, so it is declared before them and
    // destroyed after them.
    robot_server_tool::HeadlessRobotHost host(std::move(screenItems));
    auto queue = std::make_shared<zo::kesk::CommandQueue>(&host);
    zo::kesk::RobotTestContext context { &host, queue, &host };
    int status = 0;
    {
        const std::string secret = zo::platform::robot::makeRobotSecret();
        // The transport gets the same secret that is printed in the address below. The enclosing
        // block destroys the server before the queue is closed and the logger stopped.
        zo::kesk::RobotServer robot(context, std::make_unique<zo::platform::robot::XmlRpcTransport>(secret));
        try {
            // A failed start is turned into status 1 instead of leaving main, so the queue and the
            // logger are still shut down below.
            robot.start(address, static_cast<unsigned>(port));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "turnova-robot-server: %s (%s:%lu)\n", error.what(), address.c_str(), port);
            status = 1;
        }
        if (status == 0) {
            // Prints the bound address, not the requested one: with --port 0 only the server knows
            // the real port.
            std::printf("serving on %s\n", zo::platform::robot::robotAddress(robot.boundAddress(), secret).c_str());
            // Output to a pipe is buffered in blocks, so without the flush a script waiting for
            // the address would see nothing while the loop runs.
            std::fflush(stdout);
            std::signal(SIGINT, requestStop);
            std::signal(SIGTERM, requestStop);
            // The steady clock keeps the run's length right if the system time is changed. With
            // seconds at 0 the deadline has already passed, but the loop then ignores it.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            // The main loop: one frame every 10 ms runs the waiting commands.
            while (!g_stopRequested && (seconds == 0 || std::chrono::steady_clock::now() < deadline)) {
                queue->processPending();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            robot.stop();
        }
    }
    queue->close();
    // Stopped last, so that whatever the steps before it log still finds the logger running.
    zo::logger::Logger::instance().stop();
    return status;
}
