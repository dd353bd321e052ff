#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "platform/accessory/AccessoryFolderScan.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

using zo::platform::accessory::AccessoryFolderScan;
using zo::platform::accessory::AccessoryInfo;

namespace {

// A socket file at path (bound, never listening: the scan only lists it).
int socketFileAt(const std::string& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    return fd;
}

size_t connections(const std::vector<ZO::PADO2::AccessoryEvent>& events)
{
    size_t count = 0;
    for (const auto& event : events)
        count += event.connected ? 1 : 0;
    return count;
}

} // namespace

// Two thousand sockets with side files once made well over a thousand input
// threads: at most 32 accessories are connected, with one line while more wait.
TEST(AccessoryLimit, AtMost32AreConnectedWithOneLine)
{
    testing_support::ScratchFolder folder;
    std::vector<int> sockets;
    for (int i = 0; i < 40; ++i)
        sockets.push_back(socketFileAt(folder / ("device" + std::to_string(i) + ".sock")));
    AccessoryFolderScan scan(folder.path(), [](const std::string&, AccessoryInfo& info) {
        info.manufacturer = "Maker";
        return true;
    });
    testing_support::LogCapture log;
    EXPECT_EQ(connections(scan.rescan()), AccessoryFolderScan::kMaxAccessories);
    EXPECT_EQ(scan.present().size(), AccessoryFolderScan::kMaxAccessories);
    EXPECT_EQ(log.count("8 more accessories in " + folder.path() + " not connected: at most 32 at once"), 1);
    log.take();
    EXPECT_EQ(connections(scan.rescan()), 0u);
    EXPECT_TRUE(log.take().empty()) << "said once while the folder stays over the limit";

    // One goes: one of those waiting takes its place.
    const std::string gone = scan.present().front().socketPath;
    ::unlink(gone.c_str());
    const auto events = scan.rescan();
    EXPECT_EQ(connections(events), 1u);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(scan.present().size(), AccessoryFolderScan::kMaxAccessories);
    for (int fd : sockets)
        ::close(fd);
}
