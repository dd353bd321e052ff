#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

int listenAt(const std::string& path)
{
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    EXPECT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(listener, 1), 0);
    return listener;
}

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
    ASSERT_TRUE(watcher.isWatching());
    ASSERT_EQ(watcher.connectedAccessories().size(), 1u); // ours while we own it

    ASSERT_EQ(::chown((folder / "com.example.device.info").c_str(), kOtherUser, kOtherUser), 0);
    AccessoryInfo info;
    EXPECT_FALSE(AccessoryInfo::readFor(socketPath, info));
    ASSERT_EQ(::chown((folder / "com.example.device.info").c_str(), 0, 0), 0);

    ASSERT_EQ(::chown(socketPath.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_EQ(SocketAccessoryStream::connect(socketPath), nullptr);
    FolderAccessoryWatcher fresh(folder.path());
    EXPECT_TRUE(fresh.connectedAccessories().empty());
    ::close(listener);
}

} // namespace
