#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/hardware/AccessorySession.h"
#include "core/hardware/ControllerCallback.h"
#include "core/hardware/FennelAccessory.h"
#include "platform/accessory/SocketAccessoryStream.h"

using namespace ZO::PADO2;
using zo::platform::accessory::SocketAccessoryStream;

namespace {

// The socket stream, counting how often the session's input thread waits
// on it: one wait is one wake-up of that thread.
class WaitCountingStream : public AccessoryStream {
public:
    WaitCountingStream(std::unique_ptr<SocketAccessoryStream> inner, std::atomic<int>& waits)
        : m_inner(std::move(inner))
        , m_waits(waits)
    {
    }
    bool open() override { return m_inner->open(); }
    void close() override { m_inner->close(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    StreamEvents waitForEvents(int timeoutMs, bool wantSpace) override
    {
        ++m_waits;
        return m_inner->waitForEvents(timeoutMs, wantSpace);
    }
    void wake() override { m_inner->wake(); }
    int read(uint8_t* into, size_t maxBytes) override { return m_inner->read(into, maxBytes); }
    int write(const uint8_t* bytes, size_t length) override { return m_inner->write(bytes, length); }

private:
    std::unique_ptr<SocketAccessoryStream> m_inner;
    std::atomic<int>& m_waits;
};

class KnobCounter : public ControllerCallback {
public:
    std::atomic<int> turns { 0 };
    bool onEncoder(uint32_t, int) override
    {
        ++turns;
        return true;
    }
};

struct IdleSocketPair {
    int host = -1;
    int device = -1;
    IdleSocketPair()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
            host = fds[0];
            device = fds[1];
        }
    }
    ~IdleSocketPair()
    {
        if (device >= 0)
            ::close(device);
    }
    // The bytes the device end reads within a second.
    std::vector<uint8_t> receive(size_t want) const
    {
        std::vector<uint8_t> bytes;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (bytes.size() < want && std::chrono::steady_clock::now() < deadline) {
            pollfd entry { device, POLLIN, 0 };
            if (::poll(&entry, 1, 10) <= 0)
                continue;
            uint8_t buffer[256];
            ssize_t count = ::recv(device, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (count <= 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + count);
        }
        return bytes;
    }
};

const std::vector<uint8_t> kStartCommand = { 0x33, 0xC3, 0x00, 0x01, 0x00, 0x01 };

TEST(IdleSessionTest, AnIdleDeviceWithoutTicksSleepsUntilItSpeaksOrTheHostWrites)
{
    IdleSocketPair pair;
    ASSERT_GE(pair.host, 0);
    Turnova::Fennel::Accessory interface;
    KnobCounter knobs;
    interface.setListener(&knobs);
    AccessorySession session(interface, "");
    interface.setSession(&session);
    std::atomic<int> waits { 0 };
    ASSERT_TRUE(session.openSession(
        std::make_unique<WaitCountingStream>(std::make_unique<SocketAccessoryStream>(pair.host), waits)));
    ASSERT_EQ(pair.receive(kStartCommand.size()), kStartCommand);

    // Idle: a thread that polled in 5 ms slices would wait about 60 times.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int before = waits.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(waits.load() - before, 1);

    // The device's reports still arrive at once: the first primes the knobs.
    const uint8_t reports[]
        = { 0x33, 0xC3, 0x00, 0x03, 0x00, 0x01, 10, 10, 0x33, 0xC3, 0x00, 0x03, 0x00, 0x01, 12, 10 };
    ASSERT_EQ(::send(pair.device, reports, sizeof(reports), 0), static_cast<ssize_t>(sizeof(reports)));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (knobs.turns.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(knobs.turns.load(), 1);

    // Writes from another thread: the first goes out at once, the next one
    // waits in the queue and wakes the thread to ask for space.
    interface.sendSimpleCommand(0x01);
    interface.sendSimpleCommand(0x01);
    std::vector<uint8_t> twice = kStartCommand;
    twice.insert(twice.end(), kStartCommand.begin(), kStartCommand.end());
    EXPECT_EQ(pair.receive(twice.size()), twice);

    // Closing wakes the waiting thread rather than waiting for the device.
    auto closing = std::chrono::steady_clock::now();
    session.closeSession();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::milliseconds(500));
    interface.setSession(nullptr);
    interface.clearListener();
}

TEST(IdleSessionTest, AnIdleDeviceWithTicksWakesOncePerSlice)
{
    IdleSocketPair pair;
    ASSERT_GE(pair.host, 0);
    class TickingAccessory : public Accessory {
    public:
        std::atomic<int> ticks { 0 };
        void onTick() override { ++ticks; }
    } accessory;
    AccessorySession session(accessory, "");
    std::atomic<int> waits { 0 };
    ASSERT_TRUE(session.openSession(
        std::make_unique<WaitCountingStream>(std::make_unique<SocketAccessoryStream>(pair.host), waits)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int waitsBefore = waits.load();
    int ticksBefore = accessory.ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int waited = waits.load() - waitsBefore;
    int ticked = accessory.ticks.load() - ticksBefore;
    session.closeSession();
    // 200 wake-ups a second at most, each one a 5 ms slice; a tick at most
    // every wake-up.
    EXPECT_LE(waited, 300 / AccessorySession::kSliceMilliseconds + 2);
    EXPECT_GE(ticked, 10);
    EXPECT_LE(ticked, waited + 1);
}

} // namespace
