// The controller link over a socket pair: the time from the device's write
// of a knob turn to the command waiting in the control bridge's queue.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/hardware/AccessorySession.h"
#include "core/hardware/FennelAccessory.h"
#include "core/hardware/FennelInOut.h"
#include "core/hardware/OrrinInOut.h"
#include "core/hardware/TactraOrrinAccessory.h"
#include "core/session/ControlState.h"
#include "platform/accessory/SocketAccessoryStream.h"

namespace {

// Sends one eight-byte report in which only the last byte varies. MSG_NOSIGNAL makes a write to a
// closed peer fail with an error instead of ending the process with SIGPIPE.
void sendReport(int fd, uint8_t knob1)
{
    const uint8_t frame[] = { 0x33, 0xC3, 0x00, 0x03, 0x00, 0x01, 0, knob1 };
    (void)::send(fd, frame, sizeof(frame), MSG_NOSIGNAL);
}

} // namespace

// Plays the device on fds[1] while the session reads from fds[0].
static void BM_KnobTurnToQueuedCommand(benchmark::State& state)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        state.SkipWithError("socketpair");
        return;
    }
    ControlBridge bridge;
    bridge.setStateListener([](ControlState&) {});
    ZO::PADO2::Turnova::Fennel::Accessory accessory;
    FennelInOut adapter(&accessory, bridge);
    accessory.setListener(&adapter);
    ZO::PADO2::AccessorySession session(accessory, "");
    accessory.setSession(&session);
    // Opened last, when listener and session are both set, so that the first bytes already find
    // the adapter. The stream is handed fds[0]; this function closes only fds[1].
    session.openSession(std::make_unique<zo::platform::accessory::SocketAccessoryStream>(fds[0]));
    uint8_t drain[64];
    // Wait for the start command, then prime the counters.
    while (::recv(fds[1], drain, sizeof(drain), 0) <= 0) { }
    // The loop starts at 1, so its first report already differs from this one.
    uint8_t counter = 0;
    sendReport(fds[1], counter);

    std::vector<double> latencies;
    Command command;
    for (auto _ : state) {
        // Wraps from 127 to 0, so each report differs from the one before it.
        counter = static_cast<uint8_t>((counter + 1) & 0x7F);
        auto start = std::chrono::steady_clock::now();
        sendReport(fds[1], counter);
        // Yields rather than sleeps, since a sleep's granularity would be added to the latency.
        while (!bridge.popCommand(command))
            std::this_thread::yield();
        latencies.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    session.closeSession();
    ::close(fds[1]);
    std::sort(latencies.begin(), latencies.end());
    // With no samples, size() - 1 would wrap around and the index would be out of range.
    if (!latencies.empty()) {
        state.counters["p50_ms"] = latencies[latencies.size() / 2];
        // With 500 samples this is index 495, and the median above is index 250.
        state.counters["p99_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
}
BENCHMARK(BM_KnobTurnToQueuedCommand)->Iterations(500)->Unit(benchmark::kMillisecond);

// The idle input thread: CPU time used while nothing arrives, over one
// second of wall time. The audio interface has no per-tick work and sleeps;
// the two-deck controller ticks its adapter every 5 ms.
template <typename Model, typename Adapter> static void BM_IdleSessionCpu(benchmark::State& state)
{
    for (auto _ : state) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            state.SkipWithError("socketpair");
            return;
        }
        ControlBridge bridge;
        bridge.setStateListener([](ControlState&) {});
        Model accessory;
        Adapter adapter(&accessory, bridge);
        accessory.setListener(&adapter);
        ZO::PADO2::AccessorySession session(accessory, "");
        accessory.setSession(&session);
        timespec before {};
        // Counts the CPU time of all threads in the process, so the input thread is included.
        // Opening and closing the session fall inside the measured span too.
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
        session.openSession(std::make_unique<zo::platform::accessory::SocketAccessoryStream>(fds[0]));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        session.closeSession();
        timespec after {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
        ::close(fds[1]);
        // The nanosecond part may be negative: from 1.9 s to 2.1 s gives 1000 - 800 = 200 ms.
        double cpuMs = static_cast<double>(after.tv_sec - before.tv_sec) * 1000.0
            + static_cast<double>(after.tv_nsec - before.tv_nsec) / 1.0e6;
        // One second is 1000 ms, so 5 ms of CPU time is 0.5 percent.
        state.counters["cpu_percent"] = cpuMs / 10.0;
        // The session and adapter are destroyed before the accessory, which must not keep pointers
        // to them.
        accessory.setSession(nullptr);
        accessory.clearListener();
    }
}
// One iteration already lasts a second, so the count is fixed.
BENCHMARK_TEMPLATE(BM_IdleSessionCpu, ZO::PADO2::Turnova::Fennel::Accessory, FennelInOut)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_IdleSessionCpu, ZO::PADO2::Turnova::TactraOrrin::Accessory, OrrinInOut)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
