/*
 * Runs an accessory session against a stream, an accessory and a listener controlled by the test,
 * and checks callback order, read sizes, tick pacing, write queueing and how a session ends when
 * its stream fails. The session works on its own thread, so test and stream meet in a Shared block
 * under its mutex, while accessory and listener append to one call list under the accessory's
 * mutex. A typical test opens the session, polls with waitUntil until enough has happened, closes
 * it and compares the records. The final comparisons come after closeSession, when the session no
 * longer runs and the records have stopped changing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/hardware/Accessory.h"
#include "core/hardware/AccessorySession.h"
#include "core/hardware/ControllerCallback.h"
#include "tests/support/LogCapture.h"

using namespace ZO::PADO2;

namespace {

// Streams whose events the test decides: bytes to read wait in a list, and
// the output takes what the test allows.
class ScriptedStream : public AccessoryStream {
public:
    // Owned by the test and held by reference in the stream, because the session takes ownership
    // of the stream itself. It must outlive the session. The mutex guards the plain fields once a
    // session is open; the two atomics can be polled without it.
    struct Shared {
        std::mutex mutex;
        std::deque<std::vector<uint8_t>> reads;
        std::vector<std::vector<uint8_t>> written;
        // The limit applies to each write call and is not used up: with 3, a 5-byte write takes 3
        // bytes and the next call may take 3 again. Zero makes write return 0 and record nothing.
        int writeCapacity = 1 << 20; // bytes the next write may take
        bool failWrites = false;
        // Takes effect after the waiting reads are drained, so bytes queued before the loss still
        // arrive.
        bool gone = false;
        bool spaceEvents = true;
        std::atomic<bool> closed { false };
        // Counts entries into waitForEvents. A value above 0 tells a test that the session has
        // reached its polling of the stream.
        std::atomic<int> waits { 0 };
    };

    explicit ScriptedStream(Shared& shared)
        : m_shared(shared)
    {
    }
    bool open() override { return m_open = true; }
    void close() override
    {
        m_open = false;
        m_shared.closed.store(true);
    }
    bool isOpen() const override { return m_open; }
    // Sleeps a fifth of the requested timeout to keep the tests quick, and does so before locking,
    // so the test can change the script meanwhile. A lost device also reports bytes available;
    // otherwise the session would have no cause to call read and receive the -1.
    StreamEvents waitForEvents(int timeoutMs, bool wantSpace) override
    {
        ++m_shared.waits;
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs) / 5);
        std::lock_guard<std::mutex> lock(m_shared.mutex);
        StreamEvents events;
        events.bytesAvailable = !m_shared.reads.empty() || m_shared.gone;
        events.spaceAvailable = wantSpace && m_shared.spaceEvents;
        return events;
    }
    // Hands out bytes from the front chunk alone, even when more chunks wait, so a caller that
    // wants a full buffer has to call again. The unread rest of a chunk stays at the front. With
    // nothing left it returns 0, or -1 once the device is gone.
    int read(uint8_t* into, size_t maxBytes) override
    {
        std::lock_guard<std::mutex> lock(m_shared.mutex);
        if (m_shared.reads.empty())
            return m_shared.gone ? -1 : 0;
        std::vector<uint8_t>& next = m_shared.reads.front();
        size_t count = std::min(maxBytes, next.size());
        std::copy(next.begin(), next.begin() + static_cast<long>(count), into);
        next.erase(next.begin(), next.begin() + static_cast<long>(count));
        if (next.empty())
            m_shared.reads.pop_front();
        return static_cast<int>(count);
    }
    int write(const uint8_t* bytes, size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_shared.mutex);
        if (m_shared.failWrites)
            return -1;
        size_t taken = std::min(length, static_cast<size_t>(m_shared.writeCapacity));
        if (taken > 0)
            m_shared.written.emplace_back(bytes, bytes + taken);
        return static_cast<int>(taken);
    }

private:
    Shared& m_shared;
    bool m_open = false;
};

// Records what the session calls on the accessory.
class RecordingAccessory : public Accessory {
public:
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<size_t> dataLengths;
    std::vector<double> ticks;
    std::function<double()> clock;

    // The base class handles the bytes while the mutex is held, so nothing it calls from there may
    // lock this mutex again. The result is true whatever the base returns.
    bool onData(const uint8_t* bytes, size_t length) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        dataLengths.push_back(length);
        Accessory::onData(bytes, length);
        return true;
    }
    // Without a clock each tick is recorded as 0.0, which is enough for tests that just count
    // them.
    void onTick() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ticks.push_back(clock ? clock() : 0.0);
    }

protected:
    void onStart() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("start");
    }
    // The base resets first and without the lock; the mutex covers just the entry in the list.
    void resetState() override
    {
        Accessory::resetState();
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("reset");
    }
};

// Writes into the accessory's list instead of its own, so that one sequence shows how listener
// events interleave with start and reset.
class RecordingListener : public ControllerCallback {
public:
    explicit RecordingListener(RecordingAccessory& accessory)
        : m_accessory(accessory)
    {
    }
    void onDeviceEvent(bool connected) override { note(connected ? "device on" : "device off"); }
    void onFocusEvent(bool focused) override { note(focused ? "focus on" : "focus off"); }

private:
    void note(const char* what)
    {
        std::lock_guard<std::mutex> lock(m_accessory.mutex);
        m_accessory.calls.push_back(what);
    }
    RecordingAccessory& m_accessory;
};

// Tests the predicate every millisecond for up to 5 seconds and returns false on timeout, so
// callers wrap it in ASSERT_TRUE. The predicate runs without any lock and must take the mutex of
// whatever it reads.
template <typename Predicate> bool waitUntil(Predicate predicate)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST(AccessorySessionTest, StartsTheAccessoryAndStopsItBeforeCloseReturns)
{
    ScriptedStream::Shared shared;
    RecordingAccessory accessory;
    RecordingListener listener(accessory);
    accessory.setListener(&listener);
    // Declared after the accessory, listener and stream state, so it is destroyed before them,
    // even when an ASSERT leaves the test early.
    AccessorySession session(accessory, "");
    ASSERT_TRUE(session.openSession(std::make_unique<ScriptedStream>(shared)));
    // A second open while the session runs is refused, and the stream passed with it is not used.
    EXPECT_FALSE(session.openSession(std::make_unique<ScriptedStream>(shared)));
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(accessory.mutex);
        // Four entries reach up to "focus on". Closing earlier could cut the opening sequence
        // short and make the comparison below depend on timing.
        return accessory.calls.size() >= 4;
    }));
    session.closeSession();
    EXPECT_TRUE(shared.closed.load());
    EXPECT_FALSE(session.isRunning());
    std::lock_guard<std::mutex> lock(accessory.mutex);
    EXPECT_EQ(accessory.calls,
        (std::vector<std::string> { "reset", "start", "device on", "focus on", "focus off", "device off", "reset" }));
}

TEST(AccessorySessionTest, OneReadGathersEverythingAvailableUpTo4096Bytes)
{
    ScriptedStream::Shared shared;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        // Three chunks, 5300 bytes in total, are in place before the session opens, so its first
        // read finds them together.
        shared.reads.push_back(std::vector<uint8_t>(100, 1));
        shared.reads.push_back(std::vector<uint8_t>(200, 2));
        shared.reads.push_back(std::vector<uint8_t>(5000, 3));
    }
    RecordingAccessory accessory;
    AccessorySession session(accessory, "");
    ASSERT_TRUE(session.openSession(std::make_unique<ScriptedStream>(shared)));
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(accessory.mutex);
        return accessory.dataLengths.size() >= 2;
    }));
    session.closeSession();
    // The first delivery joins 100 + 200 + 3796 bytes to reach 4096; the 1204 bytes left of the
    // last chunk make the second.
    EXPECT_EQ(accessory.dataLengths, (std::vector<size_t> { 4096, 5300 - 4096 }));
}

TEST(AccessorySessionTest, TicksNeverComeTwiceWithin5Milliseconds)
{
    ScriptedStream::Shared shared;
    RecordingAccessory accessory;
    // A clock that advances 1 ms per reading: ticks every sixth reading.
    std::atomic<double> now { 1000.0 };
    // fetch_add returns the value before the addition, so the first reading is 1000. A tick needs
    // more than 5 ms since the last one: 1005 is still too early after 1000, 1006 is enough.
    AccessorySession::Clock clock = [&] { return now.fetch_add(1.0); };
    AccessorySession session(accessory, "", clock);
    ASSERT_TRUE(session.openSession(std::make_unique<ScriptedStream>(shared)));
    ASSERT_TRUE(waitUntil([&] { return shared.waits.load() > 40; }));
    session.closeSession();
    // Read after closing, when the count is final. One clock reading per wait is assumed, and the
    // margin of one tick either way absorbs readings at the start or end: 42 waits allow 6 to 8
    // ticks.
    int waits = shared.waits.load();
    std::lock_guard<std::mutex> lock(accessory.mutex);
    // Readings at 1000, 1001, ...: ticks at 1000, 1006, 1012, ...
    EXPECT_GE(accessory.ticks.size(), static_cast<size_t>(waits / 6 - 1));
    EXPECT_LE(accessory.ticks.size(), static_cast<size_t>(waits / 6 + 1));
}

TEST(AccessorySessionTest, WritesGoOutInOrderOnePerSpaceEvent)
{
    ScriptedStream::Shared shared;
    // Without space events the session's thread cannot drain the queue, so what is written below
    // is decided by the direct calls alone.
    shared.spaceEvents = false;
    RecordingAccessory accessory;
    AccessorySession session(accessory, "");
    accessory.setSession(&session);

    const uint8_t early[] = { 9 };
    accessory.writeBytes(early, 1); // before the stream is open: dropped
    ASSERT_TRUE(session.openSession(std::make_unique<ScriptedStream>(shared)));
    ASSERT_TRUE(waitUntil([&] { return shared.waits.load() > 0; }));

    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.writeCapacity = 3; // the first write is cut after 3 bytes
    }
    const uint8_t first[] = { 1, 2, 3, 4, 5 };
    const uint8_t second[] = { 6, 7 };
    accessory.writeBytes(first, sizeof(first));
    accessory.writeBytes(second, sizeof(second));
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        // There is no waiting here: the first write reaches the stream within writeBytes itself.
        // The second one has to queue behind the two bytes left over, or the order would break.
        ASSERT_EQ(shared.written.size(), 1u);
        EXPECT_EQ(shared.written[0], (std::vector<uint8_t> { 1, 2, 3 }));
        shared.writeCapacity = 100;
        shared.spaceEvents = true;
    }
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(shared.mutex);
        return shared.written.size() >= 3;
    }));
    session.closeSession();
    // The remainder { 4, 5 } and the queued { 6, 7 } stay separate writes although the capacity of
    // 100 would hold both. The early 9 appears nowhere.
    EXPECT_EQ(shared.written, (std::vector<std::vector<uint8_t>> { { 1, 2, 3 }, { 4, 5 }, { 6, 7 } }));
}

TEST(AccessorySessionTest, WriteErrorIsLoggedAndTheBytesDropped)
{
    testing_support::LogCapture log;
    ScriptedStream::Shared shared;
    // Set without the lock, which is fine as long as no session is open yet.
    shared.failWrites = true;
    RecordingAccessory accessory;
    AccessorySession session(accessory, "");
    accessory.setSession(&session);
    ASSERT_TRUE(session.openSession(std::make_unique<ScriptedStream>(shared)));
    ASSERT_TRUE(waitUntil([&] { return shared.waits.load() > 0; }));
    accessory.sendSimpleCommand(0x01);
    EXPECT_TRUE(log.waitFor("PADO_EASessionController: stream write error"));
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.failWrites = false;
    }
    accessory.sendSimpleCommand(0x02); // nothing pending: straight out
    session.closeSession();
    // A single record shows that the failed command was not kept for a retry. Only the last byte
    // of the frame is compared, as that is where the command value sits.
    ASSERT_EQ(shared.written.size(), 1u);
    EXPECT_EQ(shared.written[0].back(), 0x02);
}

TEST(AccessorySessionTest, PeerThatStopsReadingKeepsTheQueueBounded)
{
    testing_support::LogCapture log;
    ScriptedStream::Shared shared;
    // The stream stays open and reports no error but accepts nothing, so each report has to be
    // queued or discarded.
    shared.writeCapacity = 0;
    shared.spaceEvents = false;
    RecordingAccessory accessory;
    AccessorySession session(accessory, "");
    accessory.setSession(&session);
    ASSERT_TRUE(session.openSession(std::make_unique<ScriptedStream>(shared)));
    ASSERT_TRUE(waitUntil([&] { return shared.waits.load() > 0; }));
    // 200 values fit in a byte without repeating, so the first byte identifies a report. The count
    // has to stay above kMaxQueuedWrites for the queue to overflow.
    for (int i = 0; i < 200; ++i) {
        uint8_t report[] = { static_cast<uint8_t>(i) };
        accessory.writeBytes(report, 1);
    }
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.writeCapacity = 100;
        shared.spaceEvents = true;
    }
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(shared.mutex);
        return !shared.written.empty() && shared.written.back()[0] == 199;
    }));
    session.closeSession();
    EXPECT_EQ(shared.written.size(), AccessorySession::kMaxQueuedWrites);
    // The oldest reports are the ones discarded: with a limit of N, the reports 200 - N to 199
    // survive, in order.
    EXPECT_EQ(shared.written.front()[0], 200 - AccessorySession::kMaxQueuedWrites);
    EXPECT_GT(log.count("write queue full"), 0);
}

TEST(AccessorySessionTest, DeviceGoneTellsTheOwnerAndEndsTheThread)
{
    ScriptedStream::Shared shared;
    RecordingAccessory accessory;
    AccessorySession session(accessory, "");
    std::atomic<int> goneCalls { 0 };
    session.setGoneHandler([&] { ++goneCalls; });
    ASSERT_TRUE(session.openSession(std::make_unique<ScriptedStream>(shared)));
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        // Bytes and loss are set under one lock, so the running session sees both or neither and
        // has to deliver the 3 bytes before it meets the -1.
        shared.reads.push_back({ 1, 2, 3 });
        shared.gone = true;
    }
    ASSERT_TRUE(waitUntil([&] { return shared.closed.load(); }));
    session.closeSession();
    // Checked after closeSession, which shows that closing a session whose device has gone does
    // not call the handler a second time.
    EXPECT_EQ(goneCalls.load(), 1);
    std::lock_guard<std::mutex> lock(accessory.mutex);
    EXPECT_EQ(accessory.dataLengths, (std::vector<size_t> { 3 }));
    EXPECT_EQ(accessory.calls.back(), "reset");
}

namespace {

// 47 MB of bad-length frames once made millions of log lines: now the
// session ends the stream after a run of damaged frames, in one line.
TEST(AccessorySessionTest, AFloodOfDamagedFramesDisconnectsInOneLine)
{
    testing_support::LogCapture log;
    ScriptedStream::Shared shared;
    RecordingAccessory accessory;
    AccessorySession session(accessory, "");
    std::atomic<int> goneCalls { 0 };
    session.setGoneHandler([&] { ++goneCalls; });
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        // 2000 frames of 7 bytes make 14000 bytes, more than three full reads of 4096, so input is
        // left over if the session gives up early.
        for (int i = 0; i < 2000; ++i)
            shared.reads.push_back({ 0x33, 0xC3, 0x00, 0xFF, 0xFF, 0x01, 9 });
    }
    ASSERT_TRUE(session.openSession(std::make_unique<ScriptedStream>(shared)));
    ASSERT_TRUE(waitUntil([&] { return shared.closed.load(); }));
    session.closeSession();
    EXPECT_EQ(goneCalls.load(), 1);
    EXPECT_EQ(log.count(" damaged frames in a row, disconnecting\n"), 1);
    EXPECT_EQ(log.count("Accessory"), 0);
    EXPECT_EQ(log.count("is gone"), 0);
    std::lock_guard<std::mutex> lock(shared.mutex);
    EXPECT_FALSE(shared.reads.empty()); // the rest was never read
}

} // namespace
