/*
 * Runs an AccessorySession over a SocketAccessoryStream while the test plays the device at the
 * other end of a real Unix socket. Received bytes and ticks reach CountingAccessory on the
 * session's input thread, so the tests poll its state with waitUntil instead of assuming when it
 * changes. Commands travel the other way and are read back with drain. The connect test drives a
 * stream directly, without a session, and the last test reads the text file that lies beside a
 * socket.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/hardware/Accessory.h"
#include "core/hardware/AccessorySession.h"
#include "platform/accessory/AccessoryInfo.h"
#include "platform/accessory/SocketAccessoryStream.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"

using namespace ZO::PADO2;
using zo::platform::accessory::SocketAccessoryStream;

namespace {

// The mutex guards received and tickTimes, which the input thread fills while the test reads them.
// The started flag is atomic, so it can be polled without the lock.
class CountingAccessory : public Accessory {
public:
    std::mutex mutex;
    std::vector<uint8_t> received;
    std::vector<double> tickTimes;
    std::atomic<bool> started { false };

    bool onData(const uint8_t* bytes, size_t length) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        received.insert(received.end(), bytes, bytes + length);
        return true;
    }
    void onTick() override
    {
        // The time is taken before the lock, so waiting for a test that holds the mutex does not
        // shift the recorded tick.
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::lock_guard<std::mutex> lock(mutex);
        tickTimes.push_back(std::chrono::duration<double, std::milli>(now).count());
    }

protected:
    void onStart() override { started.store(true); }
};

using testing_support::waitUntil;

// Everything the device end can read within the wait.
std::vector<uint8_t> drain(int fd, size_t want)
{
    // May return fewer bytes than wanted, after five seconds or a hang-up, and may return more,
    // since one recv takes up to 512. Callers therefore compare the whole result.
    std::vector<uint8_t> bytes;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (bytes.size() < want && std::chrono::steady_clock::now() < deadline) {
        pollfd entry { fd, POLLIN, 0 };
        // The 10 ms limit brings the loop back to check its deadline; a timeout and an interrupted
        // poll are both simply retried.
        if (::poll(&entry, 1, 10) <= 0)
            continue;
        uint8_t buffer[512];
        ssize_t count = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (count <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    return bytes;
}

// Both ends stay -1 if the pair can't be made. The destructor closes the device end alone, because
// the tests hand the host end to a stream.
struct SocketPair {
    int host = -1;
    int device = -1;
    SocketPair()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
            host = fds[0];
            device = fds[1];
        }
    }
    ~SocketPair()
    {
        if (device >= 0)
            ::close(device);
    }
};

} // namespace

TEST(SocketAccessoryStreamTest, CarriesBytesBothWaysAndTicksEvery5Milliseconds)
{
    SocketPair pair;
    ASSERT_GE(pair.host, 0);
    CountingAccessory accessory;
    AccessorySession session(accessory, "1.0.8");
    accessory.setSession(&session);
    ASSERT_TRUE(session.openSession(std::make_unique<SocketAccessoryStream>(pair.host)));
    ASSERT_TRUE(waitUntil([&] { return accessory.started.load(); }));

    const uint8_t fromDevice[] = { 0x33, 0xC3, 0x00, 0x03, 0x00, 0x01, 5, 6 };
    ASSERT_EQ(::send(pair.device, fromDevice, sizeof(fromDevice), 0), static_cast<ssize_t>(sizeof(fromDevice)));
    // The predicate takes the lock anew on each try and drops it in between, so onData can get in
    // to append.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(accessory.mutex);
        return accessory.received.size() == sizeof(fromDevice);
    }));

    // Three writes back to back arrive whole and in order.
    std::vector<uint8_t> expected;
    // Each command is six bytes, the type being the last, so the three make 18 bytes to drain.
    for (uint8_t type : { 0xD0, 0xD1, 0x01 }) {
        accessory.sendSimpleCommand(type);
        expected.insert(expected.end(), { 0x33, 0xC3, 0x00, 0x01, 0x00, type });
    }
    EXPECT_EQ(drain(pair.device, expected.size()), expected);

    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(accessory.mutex);
        return accessory.tickTimes.size() >= 4;
    }));
    // The session is closed before the lock is taken: onTick needs the same mutex, and a tick
    // blocked on it could hold up the close.
    session.closeSession();
    std::lock_guard<std::mutex> lock(accessory.mutex);
    ASSERT_GE(accessory.tickTimes.size(), 4u);
    // Only the lower bound is checked, with 1 ms of slack on the 5 ms slice: ticks at 100.0 and
    // 105.1 pass, 100.0 and 103.9 fail. A loaded machine may stretch a gap without failing the
    // test.
    for (size_t i = 1; i < accessory.tickTimes.size(); ++i)
        EXPECT_GT(accessory.tickTimes[i] - accessory.tickTimes[i - 1], 4.0);
}

TEST(SocketAccessoryStreamTest, TicksKeepComingOnABusyStream)
{
    SocketPair pair;
    CountingAccessory accessory;
    AccessorySession session(accessory, "");
    ASSERT_TRUE(session.openSession(std::make_unique<SocketAccessoryStream>(pair.host)));
    ASSERT_TRUE(waitUntil([&] { return accessory.started.load(); }));
    // The device keeps sending while the ticks are counted: five of them
    // come (80 ms of sending on an idle machine) however slow the machine.
    const uint8_t noise[64] = {};
    // Each try offers 32 times 64, or 2048 bytes. MSG_DONTWAIT makes a send into a full socket
    // buffer fail rather than block the test, and such a failure is ignored because only the ticks
    // count.
    EXPECT_TRUE(waitUntil([&] {
        for (int i = 0; i < 32; ++i)
            (void)::send(pair.device, noise, sizeof(noise), MSG_DONTWAIT);
        std::lock_guard<std::mutex> lock(accessory.mutex);
        return accessory.tickTimes.size() >= 5;
    }));
    session.closeSession();
}

TEST(SocketAccessoryStreamTest, HangUpEndsTheSessionAndTellsTheOwner)
{
    SocketPair pair;
    CountingAccessory accessory;
    AccessorySession session(accessory, "");
    std::atomic<bool> gone { false };
    session.setGoneHandler([&] { gone.store(true); });
    ASSERT_TRUE(session.openSession(std::make_unique<SocketAccessoryStream>(pair.host)));
    ASSERT_TRUE(waitUntil([&] { return accessory.started.load(); }));
    ::close(pair.device);
    // Keeps the destructor from closing the same number again, which might by then belong to
    // another descriptor.
    pair.device = -1;
    EXPECT_TRUE(waitUntil([&] { return gone.load(); }));
    session.closeSession();
    // Writing after the peer left must not raise SIGPIPE.
    const uint8_t bytes[] = { 1 };
    // The accessory is attached only now, so this write meets a session that is already closed.
    // The check is that the process survives it.
    accessory.setSession(&session);
    accessory.writeBytes(bytes, 1);
}

TEST(SocketAccessoryStreamTest, ConnectsToASocketInTheAccessoriesFolder)
{
    testing_support::ScratchFolder folder;
    std::string path = folder.path() + "/com.example.accessory.sock";
    // Nothing is bound at the path yet, so connecting yields null.
    EXPECT_EQ(SocketAccessoryStream::connect(path), nullptr);

    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // The backlog lets connect finish before accept is called, so one thread can play both sides.
    ASSERT_EQ(::listen(listener, 1), 0);
    auto stream = SocketAccessoryStream::connect(path);
    ASSERT_NE(stream, nullptr);
    int device = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(device, 0);
    ASSERT_TRUE(stream->open());
    const uint8_t bytes[] = { 1, 2, 3 };
    EXPECT_EQ(stream->write(bytes, sizeof(bytes)), 3);
    EXPECT_EQ(drain(device, 3), std::vector<uint8_t>(bytes, bytes + 3));
    // Read results differ from those of recv: 0 means no bytes are waiting and -1 means the peer
    // hung up, where recv returns 0 for a hang-up.
    uint8_t into[8];
    EXPECT_EQ(stream->read(into, sizeof(into)), 0); // nothing waiting
    ::close(device);
    EXPECT_EQ(stream->read(into, sizeof(into)), -1); // the device is gone
    ::close(listener);
}

TEST(AccessoryInfoTest, ReadsTheSideFileWithTheSocketsStem)
{
    testing_support::ScratchFolder folder;
    std::string socketPath = folder.path() + "/com.example.accessory.sock";
    zo::platform::accessory::AccessoryInfo info;
    EXPECT_FALSE(zo::platform::accessory::AccessoryInfo::readFor(socketPath, info));
    {
        // The side file has the socket's name with .info in place of .sock. Its text mixes both
        // line endings and adds a line without an equals sign and an unknown key, neither of which
        // may disturb the four fields. Closing it flushes the text before readFor looks.
        std::FILE* side = std::fopen((folder.path() + "/com.example.accessory.info").c_str(), "w");
        ASSERT_NE(side, nullptr);
        std::fputs(
            "manufacturer=Turnova\r\nname=Mixer\nfirmwareRevision=1.2.7\nnoise\nserialNumber=42\nother=1\n", side);
        std::fclose(side);
    }
    ASSERT_TRUE(zo::platform::accessory::AccessoryInfo::readFor(socketPath, info));
    EXPECT_EQ(info.manufacturer, "Turnova");
    EXPECT_EQ(info.name, "Mixer");
    EXPECT_EQ(info.firmwareRevision, "1.2.7");
    EXPECT_EQ(info.serialNumber, "42");
}
