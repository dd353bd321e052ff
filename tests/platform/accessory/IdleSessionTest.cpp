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
#include "tests/support/WaitUntil.h"

using namespace ZO::PADO2;
using zo::platform::accessory::SocketAccessoryStream;

namespace {

// What the session's input thread did with its stream: one wait is one
// wake-up of that thread; idle says it is inside a wait that asked for no
// space, so only the device or a wake can end it.
struct WaitRecord {
    std::atomic<int> waits { 0 };
    std::atomic<bool> idle { false };
};

// The socket stream, recording the input thread's waits on it.
class WaitCountingStream : public AccessoryStream {
public:
    WaitCountingStream(std::unique_ptr<SocketAccessoryStream> inner, WaitRecord& record)
        : m_inner(std::move(inner))
        , m_record(record)
    {
    }
    bool open() override { return m_inner->open(); }
    void close() override { m_inner->close(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    StreamEvents waitForEvents(int timeoutMs, bool wantSpace) override
    {
        ++m_record.waits;
        m_record.idle = !wantSpace;
        StreamEvents events = m_inner->waitForEvents(timeoutMs, wantSpace);
        m_record.idle = false;
        return events;
    }
    void wake() override { m_inner->wake(); }
    int read(uint8_t* into, size_t maxBytes) override { return m_inner->read(into, maxBytes); }
    int write(const uint8_t* bytes, size_t length) override { return m_inner->write(bytes, length); }

private:
    std::unique_ptr<SocketAccessoryStream> m_inner;
    WaitRecord& m_record;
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
    // The bytes the device end reads until want arrived or time ran out.
    std::vector<uint8_t> receive(size_t want) const
    {
        std::vector<uint8_t> bytes;
        auto deadline = std::chrono::steady_clock::now() + testing_support::kGenerousWait;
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
    WaitRecord record;
    ASSERT_TRUE(session.openSession(
        std::make_unique<WaitCountingStream>(std::make_unique<SocketAccessoryStream>(pair.host), record)));
    ASSERT_EQ(pair.receive(kStartCommand.size()), kStartCommand);

    // Idle: once the start command is out, the thread waits for the device
    // alone. Nothing should wake it in the next 300 ms, the window this test
    // measures; a thread that polled in 5 ms slices would wait about 60 times.
    ASSERT_TRUE(testing_support::waitUntil([&] { return record.idle.load(); }));
    int before = record.waits.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(record.waits.load() - before, 1);

    // The device's reports still arrive at once: the first primes the knobs.
    const uint8_t reports[]
        = { 0x33, 0xC3, 0x00, 0x03, 0x00, 0x01, 10, 10, 0x33, 0xC3, 0x00, 0x03, 0x00, 0x01, 12, 10 };
    ASSERT_EQ(::send(pair.device, reports, sizeof(reports), 0), static_cast<ssize_t>(sizeof(reports)));
    EXPECT_TRUE(testing_support::waitUntil([&] { return knobs.turns.load() > 0; }));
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
    WaitRecord record;
    ASSERT_TRUE(session.openSession(
        std::make_unique<WaitCountingStream>(std::make_unique<SocketAccessoryStream>(pair.host), record)));
    ASSERT_TRUE(testing_support::waitUntil([&] { return accessory.ticks.load() > 0; }));
    // The window this test measures: about 300 ms, however long the sleep
    // really took on a loaded machine.
    int waitsBefore = record.waits.load();
    int ticksBefore = accessory.ticks.load();
    const auto begin = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int waited = record.waits.load() - waitsBefore;
    int ticked = accessory.ticks.load() - ticksBefore;
    const auto window = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    session.closeSession();
    // 200 wake-ups a second at most, each one a 5 ms slice; a tick at most
    // every wake-up.
    EXPECT_LE(waited, window.count() / AccessorySession::kSliceMilliseconds + 2);
    EXPECT_GE(ticked, 10);
    EXPECT_LE(ticked, waited + 1);
}

} // namespace
