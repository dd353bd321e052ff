// Serves the fake SoundCloud and Mixcloud services on 127.0.0.1 until
// interrupted, printing the base address first and then every request.
//   turnova-online-fake [port]
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/online/FakeOnlineService.h"
#include "tools/command_line/OptionErrors.h"
#include "tools/command_line/VersionOption.h"

namespace {
// Written by the signal handler and read by the loop in main, so it is an atomic rather than a
// plain bool. The handler does nothing else, and the printing and the shutdown stay in main.
std::atomic<bool> g_running { true };
void requestStop(int)
{
    g_running = false;
}
} // namespace

int main(int argc, char** argv)
{
    if (command_line::answeredVersion(argc, argv))
        return 0;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: %s [port]\n"
                    "  serves the fake SoundCloud and Mixcloud services on 127.0.0.1 (port 0 or none: any free port)\n"
                    "  --version   prints the version\n",
            argv[0]);
        return 0;
    }
    if (argc > 2)
        return command_line::optionError(argv[0], "one port at most");
    char* end = nullptr;
    const long port = argc > 1 ? std::strtol(argv[1], &end, 10) : 0;
    // strtol leaves end at the first character it did not use, so "80x" stops at the x and is
    // refused. An empty argument leaves end on the terminator and needs its own test. "-1" parses
    // but is out of range, and its dash has it reported as an unknown option.
    if (argc > 1 && (*end != '\0' || *argv[1] == '\0' || port < 0 || port > 65535))
        return argv[1][0] == '-' ? command_line::unknownOption(argv[0], argv[1])
                                 : command_line::optionError(argv[0], std::string("not a port: ") + argv[1]);
    testing_support::FakeOnlineService service(static_cast<uint16_t>(port));
    std::printf("%s\n", service.baseUrl().c_str());
    // Output to a pipe is buffered in blocks, so without the flush a program waiting for the
    // address would not get it yet.
    std::fflush(stdout);
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    // Counts the requests already shown: with 3 printed and 5 returned, the loop prints indices 3
    // and 4.
    size_t printed = 0;
    while (g_running) {
        const auto requests = service.server().requests();
        for (; printed < requests.size(); ++printed) {
            const auto& request = requests[printed];
            std::printf(
                "%s %s (%zu body bytes)\n", request.method.c_str(), request.target.c_str(), request.body.size());
        }
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}
