/*
 * Runs the URL hand-over between two program starts inside one test process: one side listens on a
 * Unix socket file, the other sends a URL to that path, and the listener gives out what arrived
 * when it is polled. The tests cover ordinary delivery, senders and payloads that are dropped, a
 * leftover socket file, and how the socket's path is picked. Each socket lives in a scratch
 * folder, so the tests do not touch a real instance.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/shell/application/UrlForwarder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

namespace {

using zo::kesk::UrlForwarder;

// Makes a single poll and collects what it hands over. The callback holds a reference to the local
// vector, so this relies on poll calling it before it returns.
std::vector<std::string> pollAll(UrlForwarder& instance)
{
    std::vector<std::string> urls;
    instance.poll([&urls](const std::string& url) { urls.push_back(url); });
    return urls;
}

TEST(UrlForwarderTest, SecondStartHandsItsUrlToTheInstance)
{
    testing_support::ScratchFolder home;
    const std::string path = home / "url.sock";
    EXPECT_FALSE(UrlForwarder::forward(path, "turnovadj-soundcloud://callback?code=abc")) << "nobody listens yet";

    UrlForwarder instance;
    ASSERT_TRUE(instance.listen(path));
    // The mask leaves only the permission bits of st_mode. 0600 lets only the owning user connect,
    // since connecting to a socket file needs write permission on it.
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Both sends come back before any poll is made, so a sender does not depend on the instance
    // having read its URL. The poll then yields both, in sending order.
    EXPECT_TRUE(UrlForwarder::forward(path, "turnovadj-soundcloud://callback?code=abc"));
    EXPECT_TRUE(UrlForwarder::forward(path, "zo://mixcloud-oauth-step?code=1"));
    EXPECT_EQ(pollAll(instance),
        (std::vector<std::string> { "turnovadj-soundcloud://callback?code=abc", "zo://mixcloud-oauth-step?code=1" }));
    // A URL is delivered once: the second poll finds nothing left.
    EXPECT_TRUE(pollAll(instance).empty());

    // A second instance does not take the socket over.
    UrlForwarder second;
    EXPECT_FALSE(second.listen(path));
    instance.close();
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the socket file goes with the instance";
}

// Only a sender of the instance's own user is heard. The socket's mode
// keeps other users out already; here it is opened to everyone so that a
// process of another user reaches the instance's own check.
TEST(UrlForwarderTest, ASenderOfAnotherUserIsDropped)
{
    // Only root may change to another user id, which the child process does below.
    if (::getuid() != 0) {
        GTEST_SKIP() << "a sender of another user needs a test run as root";
    }
    testing_support::LogCapture logs;
    testing_support::ScratchFolder home;
    const std::string path = home / "url.sock";
    UrlForwarder instance;
    ASSERT_TRUE(instance.listen(path));
    // The other user needs search permission on the folder to reach the socket and write
    // permission on the socket to connect. Without both changes the connect would fail before the
    // instance's own check could run.
    ASSERT_EQ(::chmod(home.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);

    // The address is filled in before the fork, so the child has no library formatting left to do.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const char url[] = "turnovadj-soundcloud://callback?code=other";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The group is changed before the user, because setgid would be refused once root is given up.
    // Exit codes 2, 3 and 4 tell which step failed, and _exit skips the exit handlers and stream
    // buffers copied from the test process.
    if (child == 0) {
        // The other user: "nobody". Only system calls from here on.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        const int sender = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (sender < 0 || ::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(3);
        }
        const ssize_t sent = ::write(sender, url, sizeof url - 1);
        ::close(sender);
        ::_exit(sent == static_cast<ssize_t>(sizeof url - 1) ? 0 : 4);
    }
    int status = 0;
    // Waiting here makes sure the bytes were sent before the poll. A failed child has to fail the
    // test, or the empty poll below would prove nothing.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user's process could not send";

    EXPECT_TRUE(pollAll(instance).empty());
    EXPECT_EQ(logs.count("URL callback dropped: the sender is another user"), 1);
    // The instance's own user is still heard.
    EXPECT_TRUE(UrlForwarder::forward(path, "zo://mixcloud-oauth-step?code=1"));
    EXPECT_EQ(pollAll(instance), std::vector<std::string> { "zo://mixcloud-oauth-step?code=1" });
}

TEST(UrlForwarderTest, OversizedAndEmptySendsAreDropped)
{
    testing_support::ScratchFolder home;
    const std::string path = home / "url.sock";
    UrlForwarder instance;
    ASSERT_TRUE(instance.listen(path));
    testing_support::LogCapture log;
    // True from forward means only that the send was made: both of these succeed for the sender
    // and are dropped, with a log entry, by the instance.
    EXPECT_TRUE(UrlForwarder::forward(path, std::string(8193, 'a')));
    EXPECT_TRUE(UrlForwarder::forward(path, ""));
    EXPECT_TRUE(pollAll(instance).empty());
    EXPECT_EQ(log.count("URL callback dropped"), 2);
}

TEST(UrlForwarderTest, StaleSocketFileIsReplaced)
{
    testing_support::ScratchFolder home;
    const std::string path = home / "url.sock";
    {
        // A socket left behind by an instance that did not close it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // Binding creates the file and closing the descriptor does not remove it, so the path
        // exists with nobody behind it. That is what sets this case apart from a second instance,
        // whose listen is refused.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    UrlForwarder instance;
    EXPECT_TRUE(instance.listen(path));
    EXPECT_TRUE(UrlForwarder::forward(path, "zo://x"));
    EXPECT_EQ(pollAll(instance), std::vector<std::string> { "zo://x" });
}

TEST(UrlForwarderTest, SocketPathChoice)
{
    testing_support::ScratchFolder scratch;
    const std::string runtime = scratch / "run";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    // With a runtime folder set and no TURNOVADJ_HOME, the folder passed in is ignored. socketPath
    // also creates the turnovadj folder itself, open to its owner only.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    unsetenv("TURNOVADJ_HOME");
    EXPECT_EQ(UrlForwarder::socketPath("/home/x"), runtime + "/turnovadj/url.sock");
    struct stat info { };
    ASSERT_EQ(::stat((runtime + "/turnovadj").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // TURNOVADJ_HOME wins although XDG_RUNTIME_DIR is still set.
    setenv("TURNOVADJ_HOME", "/tmp/some-home", 1);
    EXPECT_EQ(UrlForwarder::socketPath("/tmp/some-home"), "/tmp/some-home/url.sock") << "test instances stay apart";
    unsetenv("TURNOVADJ_HOME");
    unsetenv("XDG_RUNTIME_DIR");
    // With neither variable set, the folder passed in is used.
    EXPECT_EQ(UrlForwarder::socketPath("/tmp/h"), "/tmp/h/url.sock");

    testing_support::LogCapture log;
    // The path would be 5 + 120 + 9 = 134 characters, more than the 108 bytes Linux has for a
    // socket address.
    EXPECT_EQ(UrlForwarder::socketPath("/tmp/" + std::string(120, 'x')), "");
    EXPECT_EQ(log.count("URL forwarding off"), 1);

    // A runtime folder that is a link is not used.
    const std::string elsewhere = scratch / "elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    const std::string linked = scratch / "linked";
    ASSERT_EQ(::mkdir(linked.c_str(), 0700), 0);
    // The link leads to a real folder with mode 0700, so being a link is the only thing that can
    // rule it out.
    ASSERT_EQ(::symlink(elsewhere.c_str(), (linked + "/turnovadj").c_str()), 0);
    setenv("XDG_RUNTIME_DIR", linked.c_str(), 1);
    EXPECT_EQ(UrlForwarder::socketPath("/tmp/h"), "");
    unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
