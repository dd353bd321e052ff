#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/ScratchFolder.h"
#include "tests/support/TiedChild.h"

namespace {

// Whether fd reads its end (every writer gone) within bound.
bool endsWithin(int fd, std::chrono::milliseconds bound)
{
    pollfd look { fd, POLLIN, 0 };
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&look, 1, static_cast<int>(left.count())) == 0)
            return false;
        char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got == 0)
            return true;
        if (got < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

// A test killed at its time limit (here a stand-in process, killed with
// SIGKILL as the test runner does) takes the program it started with it:
// nothing is left holding the runner's pipe, which would keep the run
// waiting for the pipe's end.
TEST(TiedChild, AChildEndsWithTheProcessThatStartedIt)
{
    int runnersPipe[2];
    int told[2];
    ASSERT_EQ(::pipe2(runnersPipe, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(told, O_CLOEXEC), 0);
    // The stand-in's orphan comes to this process, which reaps it.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const pid_t standIn = ::fork();
    if (standIn == 0) {
        ::dup2(runnersPipe[1], 1);
        ::dup2(runnersPipe[1], 2);
        const pid_t started = testing_support::startTiedChild({ "/bin/sleep", "600" });
        [[maybe_unused]] const ssize_t written = ::write(told[1], &started, sizeof started);
        for (;;)
            ::pause();
    }
    ASSERT_GT(standIn, 0);
    ::close(runnersPipe[1]);
    ::close(told[1]);
    pid_t child = -1;
    pollfd look { told[0], POLLIN, 0 };
    if (::poll(&look, 1, 60'000) == 1 && ::read(told[0], &child, sizeof child) != sizeof child)
        child = -1;
    ::close(told[0]);

    ::kill(standIn, SIGKILL);
    ::waitpid(standIn, nullptr, 0);
    EXPECT_GT(child, 0) << "the stand-in started nothing";
    EXPECT_TRUE(endsWithin(runnersPipe[0], std::chrono::seconds(20))) << "the child outlived its parent";
    if (child > 0) {
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    ::close(runnersPipe[0]);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The child's output goes to the files asked for, standard error joined to
// standard output when asked; a program that cannot be run is reported as
// posix_spawn reports it, with no child left.
TEST(TiedChild, OutputGoesWhereAskedAndAFailedStartIsReported)
{
    testing_support::ScratchFolder scratch;
    const std::string output = scratch / "output.txt";
    const pid_t child
        = testing_support::startTiedChild({ "/bin/sh", "-c", "echo out; echo err >&2" }, { output, "", true });
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "out\nerr\n");

    errno = 0;
    EXPECT_EQ(testing_support::startTiedChild({ scratch / "missing" }), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(testing_support::startTiedChild({ "/bin/true" }, { scratch / "no/folder/output.txt" }), -1);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a failed start left a child";
}
