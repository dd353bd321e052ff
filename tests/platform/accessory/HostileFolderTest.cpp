#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/accessory/AccessoryInfo.h"
#include "platform/accessory/FolderAccessoryWatcher.h"
#include "platform/accessory/SocketAccessoryStream.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

using zo::platform::accessory::AccessoryInfo;
using zo::platform::accessory::FolderAccessoryWatcher;
using zo::platform::accessory::SocketAccessoryStream;

namespace {

// Another user's id for files this test may hand over (root only).
constexpr uid_t kOtherUser = 65534;

sockaddr_un addressOf(const std::string& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    return address;
}

int listenAt(const std::string& path, int backlog = 1)
{
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = addressOf(path);
    EXPECT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(listener, backlog), 0);
    return listener;
}

// A device in a child process: its socket is bound as this user (so the
// socket file is ours) but it listens, and so answers connections, as user.
class DeviceRunningAs {
public:
    DeviceRunningAs(const std::string& path, uid_t user)
    {
        int ready[2];
        EXPECT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(m_hold, O_CLOEXEC), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only system calls between fork and _exit.
            ::close(ready[0]);
            ::close(m_hold[1]);
            sockaddr_un address = addressOf(path);
            int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            char byte = 0;
            if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
                || ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0
                || ::listen(listener, 4) != 0)
                ::_exit(1);
            if (::write(ready[1], &byte, 1) != 1)
                ::_exit(1);
            while (::read(m_hold[0], &byte, 1) > 0) { } // until the test closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(m_hold[0]);
        pollfd entry { ready[0], POLLIN, 0 };
        char byte = 0;
        m_listening = ::poll(&entry, 1, 10000) == 1 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~DeviceRunningAs()
    {
        ::close(m_hold[1]);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    bool isListening() const { return m_listening; }

private:
    pid_t m_pid = -1;
    int m_hold[2] = { -1, -1 };
    bool m_listening = false;
};

// A FIFO under the side file's name held the main thread until someone
// wrote to it.
TEST(HostileAccessoryFolder, AFifoSideFileIsRefusedWithoutBlocking)
{
    testing_support::ScratchFolder folder;
    const std::string fifo = folder / "device.info";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto read = std::async(std::launch::async, [&] {
        AccessoryInfo info;
        return AccessoryInfo::readFor(folder / "device.sock", info);
    });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "reading the side file blocked";
        // A writer that comes and goes ends the blocked read.
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_FALSE(read.get());
}

TEST(HostileAccessoryFolder, AFolderOthersMayWriteToIsRefused)
{
    struct Case {
        mode_t mode;
        bool watched;
    } cases[] = { { 0700, true }, { 0755, true }, { 0777, false }, { 0770, false }, { 0702, false } };
    for (const Case& c : cases) {
        testing_support::LogCapture log;
        testing_support::ScratchFolder folder;
        ASSERT_EQ(::chmod(folder.path().c_str(), c.mode), 0);
        FolderAccessoryWatcher watcher(folder.path());
        EXPECT_EQ(watcher.isWatching(), c.watched) << std::oct << c.mode;
        EXPECT_EQ(log.count("Accessories folder refused: " + folder.path()), c.watched ? 0 : 1) << std::oct << c.mode;
    }
}

// Another user's device in the folder: neither its side file is read nor
// its socket connected.
TEST(HostileAccessoryFolder, AnotherUsersSocketAndSideFileAreNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing files to another user needs root";
    testing_support::ScratchFolder folder;
    const std::string socketPath = folder / "com.example.device.sock";
    int listener = listenAt(socketPath);
    folder.write("com.example.device.info", "manufacturer=Corvane\nprotocol=com.example.device\n");
    FolderAccessoryWatcher watcher(folder.path());
    ASSERT_TRUE(watcher.waitForFirstListing(std::chrono::seconds(5)));
    ASSERT_EQ(watcher.connectedAccessories().size(), 1u); // ours while we own it

    ASSERT_EQ(::chown((folder / "com.example.device.info").c_str(), kOtherUser, kOtherUser), 0);
    AccessoryInfo info;
    EXPECT_FALSE(AccessoryInfo::readFor(socketPath, info));
    ASSERT_EQ(::chown((folder / "com.example.device.info").c_str(), 0, 0), 0);

    ASSERT_EQ(::chown(socketPath.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_EQ(SocketAccessoryStream::connect(socketPath), nullptr);
    FolderAccessoryWatcher fresh(folder.path());
    ASSERT_TRUE(fresh.waitForFirstListing(std::chrono::seconds(5)));
    EXPECT_TRUE(fresh.connectedAccessories().empty());
    ::close(listener);
}

// A socket file of this user can still be answered by another user's
// program (it bound the name as this user, then changed user): the peer's
// user, as the kernel reports it for the connection, decides.
TEST(HostileAccessoryFolder, APeerRunningAsAnotherUserIsRefusedAfterConnecting)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running a device as another user needs root";
    const struct {
        uid_t peer;
        bool connects;
    } cases[] = { { ::geteuid(), true }, { kOtherUser, false } };
    for (const auto& c : cases) {
        testing_support::LogCapture log;
        testing_support::ScratchFolder folder;
        const std::string socketPath = folder / "device.sock";
        DeviceRunningAs device(socketPath, c.peer);
        ASSERT_TRUE(device.isListening()) << c.peer;
        struct stat info { };
        ASSERT_EQ(::lstat(socketPath.c_str(), &info), 0);
        ASSERT_EQ(info.st_uid, ::geteuid()) << "the owner check before connecting passes";
        EXPECT_EQ(SocketAccessoryStream::connect(socketPath) != nullptr, c.connects) << c.peer;
        EXPECT_EQ(log.count("the device runs as another user"), c.connects ? 0 : 1) << c.peer;
    }
}

// A device that takes no connections (its queue full) is refused at once
// instead of holding the main thread, which opens the streams.
TEST(HostileAccessoryFolder, ADeviceThatAcceptsNothingDoesNotHoldTheConnect)
{
    testing_support::ScratchFolder folder;
    const std::string socketPath = folder / "device.sock";
    int listener = listenAt(socketPath, 0);
    // Fills the queue of a listener with no room for waiting connections.
    int first = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address = addressOf(socketPath);
    ASSERT_EQ(::connect(first, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    auto connect = std::async(std::launch::async, [&] { return SocketAccessoryStream::connect(socketPath); });
    if (connect.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "connecting waited for the device";
        ::close(listener); // ends the wait
        listener = -1;
    }
    EXPECT_EQ(connect.get(), nullptr);
    ::close(first);
    if (listener >= 0)
        ::close(listener);
}

} // namespace
