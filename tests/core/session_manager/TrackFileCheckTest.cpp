// A track's file check runs on a thread the check owns: the check's end
// joins it, also while the open still waits (an open held at the test's
// gate stands for a hung disk), so no thread outlives it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "core/session_manager/decks/TrackFileCheck.h"
#include "tests/support/HeldOpen.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

int threadsOfProcess()
{
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks))
            count += entry->d_name[0] != '.' ? 1 : 0;
        ::closedir(tasks);
    }
    return count;
}

TEST(TrackFileCheckTest, TellsWhetherTheFileOpens)
{
    testing_support::ScratchFolder folder;
    const zo::kesk::TrackFileCheck present(folder.write("track.ogg", "audio"));
    const zo::kesk::TrackFileCheck gone(folder / "gone.ogg");
    ASSERT_TRUE(testing_support::waitUntil([&] { return present.isDone() && gone.isDone(); }));
    EXPECT_TRUE(present.opened());
    EXPECT_FALSE(gone.opened());
}

TEST(TrackFileCheckTest, ItsThreadEndsWithTheCheckAlsoWhileTheOpenWaits)
{
    testing_support::ScratchFolder folder;
    const std::string hung = folder.write("hung.ogg", "audio");
    testing_support::HeldOpen held(hung);
    const int before = threadsOfProcess();
    auto check = std::make_unique<zo::kesk::TrackFileCheck>(hung);
    ASSERT_TRUE(held.openerWaits());
    std::atomic<bool> gone { false };
    std::thread letGo([&] {
        check.reset();
        gone.store(true);
    });
    EXPECT_FALSE(testing_support::waitUntil([&] { return gone.load(); }, std::chrono::milliseconds(200)))
        << "the check went while its thread still waited for the file";
    // The disk answers: the check's open ends.
    held.release();
    letGo.join();
    EXPECT_EQ(threadsOfProcess(), before);
}

} // namespace
