/*
 * Runs ShellAccessories against a real folder in a scratch home and a real DeviceConnectionMgr.
 * ShellAccessories picks and opens the folder and hands the manager a watcher; from then on the
 * test's calls to pollAccessories stand for the frame poll that notices controllers. The manager
 * is declared before the accessories in each test, so it outlives them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/shell/application/ShellAccessories.h"
#include "core/hardware/DeviceConnectionMgr.h"
#include "tests/support/ListeningAccessory.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/UIMessage.h"

namespace {

using testing_support::ListeningAccessory;
using zo::kesk::ShellAccessories;

void ignoreMessage(const zo::vekit::UIMessage&) { }

// Connecting takes several polls, so this repeats them every 5 ms for at most 5 seconds. It wants
// exactly one connection: a count of two would run into the deadline and return false.
bool pollUntilConnected(DeviceConnectionMgr& manager)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        manager.pollAccessories();
        if (manager.connectionCount() == 1) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(ShellAccessoriesTest, TheSettingNamesTheFolderElseTheHomeHoldsIt)
{
    EXPECT_EQ(ShellAccessories::folderFor("", "/home/u/.local/share/turnovadj"),
        "/home/u/.local/share/turnovadj/Accessories");
    EXPECT_EQ(ShellAccessories::folderFor("/run/devices", "/home/u"), "/run/devices");
}

// The folder is made private, and a controller plugged in there after the
// launch reaches the session's connection manager through the frame poll.
TEST(ShellAccessoriesTest, AControllerInTheFolderIsConnected)
{
    testing_support::LogCapture logs;
    testing_support::ScratchFolder home;
    DeviceConnectionMgr manager;
    {
        ShellAccessories accessories(manager, ShellAccessories::folderFor("", home.path()), ignoreMessage);
        ASSERT_TRUE(accessories.isWatching());
        struct stat info { };
        ASSERT_EQ(::stat((home / "Accessories").c_str(), &info), 0);
        // The mask drops the file type bits that st_mode also holds, leaving the permissions to
        // compare.
        EXPECT_EQ(info.st_mode & 0777, 0700u);

        // A poll of the still empty folder comes first, so the connection below can only come from
        // a device that appeared after watching began.
        manager.pollAccessories();
        EXPECT_EQ(manager.connectionCount(), 0u);
        ListeningAccessory device(home / "Accessories", "orrin", ListeningAccessory::kTwoDeckSideFile);
        EXPECT_TRUE(pollUntilConnected(manager));
        manager.shutdown();
    }
    // The watcher was taken back: polling after it went touches nothing.
    manager.pollAccessories();
    manager.checkConnectedDevices();
}

TEST(ShellAccessoriesTest, AnUnusableFolderLeavesTheSessionWithoutAccessories)
{
    testing_support::LogCapture logs;
    testing_support::ScratchFolder home;
    // A plain file stands where the path needs a directory, so "file/Accessories" can neither be
    // created nor opened, whatever rights the user running the test has.
    home.write("file", "not a folder");
    DeviceConnectionMgr manager;
    ShellAccessories accessories(manager, home / "file/Accessories", ignoreMessage);
    EXPECT_FALSE(accessories.isWatching());
    EXPECT_EQ(logs.count("no accessories folder"), 1);
    manager.checkConnectedDevices();
    manager.pollAccessories();
    EXPECT_EQ(manager.connectionCount(), 0u);
}

// An existing folder that others may write to, or another user's, is
// refused, and the user is told once why no controller is connected; a
// private one is used without a word.
TEST(ShellAccessoriesTest, ARefusedFolderIsToldToTheUserOnce)
{
    const struct {
        // In 0730 the group's 3 is write plus search, with nothing for others: write permission
        // for the group alone is already enough to refuse the folder.
        mode_t mode;
        bool refused;
    } cases[] = { { 0700, false }, { 0777, true }, { 0730, true } };
    for (const auto& c : cases) {
        testing_support::LogCapture logs;
        testing_support::ScratchFolder folder;
        // chmod sets the mode exactly, whereas a mode given at creation would be cut down by the
        // process's umask.
        ASSERT_EQ(::chmod(folder.path().c_str(), c.mode), 0);
        DeviceConnectionMgr manager;
        std::vector<std::string> dialogs;
        ShellAccessories accessories(manager, folder.path(), [&](const zo::vekit::UIMessage& message) {
            zo::vekit::String name, detail;
            EXPECT_EQ(message.getType(), static_cast<uint32_t>(kUIMsgShowDialog));
            message.getString("textstring", name);
            message.getString("detail", detail);
            dialogs.push_back(name.toStdString() + ": " + detail.toStdString());
        });
        EXPECT_EQ(accessories.isWatching(), !c.refused) << std::oct << c.mode;
        // Comparing the whole vector checks the count too: a second dialog for the same folder
        // would fail here.
        if (c.refused)
            EXPECT_EQ(dialogs, std::vector<std::string> { "accessoriesfolderrefused: " + folder.path() })
                << std::oct << c.mode;
        else
            EXPECT_TRUE(dialogs.empty()) << std::oct << c.mode;
        manager.shutdown();
    }
}

} // namespace
