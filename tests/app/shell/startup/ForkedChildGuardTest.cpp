#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/shell/startup/ForkedChildGuard.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "vekit/base/InstanceLock.h"

namespace forked_child_guard_test {

void onQuit(int) { }

[[noreturn]] void waitForever()
{
    for (;;)
        pause();
}

void sendPid(int fd, pid_t pid)
{
    [[maybe_unused]] const ssize_t written = write(fd, &pid, sizeof(pid));
}

pid_t receivePid(int fd)
{
    pid_t pid = -1;
    return read(fd, &pid, sizeof(pid)) == sizeof(pid) ? pid : -1;
}

} // namespace forked_child_guard_test

using namespace forked_child_guard_test;

// An application that holds the home's lock and handles SIGTERM forks two
// copies of itself, as SDL does for a message box. The first answers
// SIGTERM by ending, not with the application's handler; the second, left
// when the application ends, ends with it, and the home's lock is free
// again at once.
TEST(ForkedChildGuard, AForkedCopyEndsWithTheApplicationAndLetsTheLockGo)
{
    testing_support::ScratchFolder home;
    // Orphans of the application become this process's children.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pids[2];
    ASSERT_EQ(pipe(pids), 0);
    const pid_t application = fork();
    ASSERT_GE(application, 0);
    if (application == 0) {
        zo::kesk::InstanceLock lock(home.path());
        zo::kesk::ForkedChildGuard::setLockDescriptor(lock.descriptor());
        zo::kesk::ForkedChildGuard::install();
        std::signal(SIGTERM, onQuit);
        // A file opened without close-on-exec (as std::ofstream opens them):
        // a copy reports whether a program it ran would inherit it.
        const int plainFile = open("/dev/null", O_RDONLY);
        const pid_t checksFiles = fork();
        if (checksFiles == 0)
            _exit((fcntl(plainFile, F_GETFD) & FD_CLOEXEC) != 0 ? 0 : 1);
        int checked = 0;
        waitpid(checksFiles, &checked, 0);
        sendPid(pids[1], WIFEXITED(checked) ? WEXITSTATUS(checked) : -1);
        // Each copy says it runs once fork has returned in it.
        const pid_t answersSignals = fork();
        if (answersSignals == 0) {
            sendPid(pids[1], getpid());
            waitForever();
        }
        int status = 0;
        if (!testing_support::waitUntil([&] { return waitpid(answersSignals, &status, WNOHANG) == answersSignals; },
                std::chrono::seconds(20))) {
            kill(answersSignals, SIGKILL);
            waitpid(answersSignals, &status, 0);
        }
        sendPid(pids[1], WIFSIGNALED(status) ? WTERMSIG(status) : -1);
        int ready[2];
        if (pipe(ready) != 0)
            _exit(1);
        const pid_t leftBehind = fork();
        if (leftBehind == 0) {
            sendPid(ready[1], getpid());
            waitForever();
        }
        sendPid(pids[1], receivePid(ready[0]));
        _exit(0);
    }
    EXPECT_EQ(receivePid(pids[0]), 0) << "a program run by the copy would inherit the application's files";
    const pid_t answersSignals = receivePid(pids[0]);
    ASSERT_GT(answersSignals, 0);
    EXPECT_TRUE(zo::kesk::InstanceLock(home.path()).heldElsewhere());
    kill(answersSignals, SIGTERM);
    EXPECT_EQ(receivePid(pids[0]), SIGTERM) << "the copy ran the application's SIGTERM handler";
    const pid_t leftBehind = receivePid(pids[0]);
    ASSERT_GT(leftBehind, 0);
    int status = 0;
    ASSERT_EQ(waitpid(application, &status, 0), application);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    pid_t ended = 0;
    const bool copyEnded = testing_support::waitUntil(
        [&] { return (ended = waitpid(leftBehind, &status, WNOHANG)) == leftBehind; }, std::chrono::seconds(20));
    EXPECT_TRUE(copyEnded) << "the copy outlived the application";
    EXPECT_FALSE(zo::kesk::InstanceLock(home.path()).heldElsewhere()) << "a copy holds the home's lock";
    if (!copyEnded) {
        kill(leftBehind, SIGKILL);
        waitpid(leftBehind, nullptr, 0);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    close(pids[0]);
    close(pids[1]);
}
