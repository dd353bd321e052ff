#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/shell/startup/ProcessEnd.h"

namespace {

// Files the ended process writes; named after the test's own process, which
// is the ended one's parent.
std::string outputPath(pid_t testProcess, const char* what)
{
    return testing::TempDir() + "process-end-" + std::to_string(testProcess) + "." + what;
}

void appendMarker(const char* text)
{
    const int fd = ::open(outputPath(::getppid(), "markers").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    [[maybe_unused]] const ssize_t written = ::write(fd, text, std::char_traits<char>::length(text));
    ::close(fd);
}

struct MarksWhenDestroyed {
    ~MarksWhenDestroyed() { appendMarker("destructor;"); }
};

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The ended process keeps what it printed but not yet flushed (the log's last
// lines) and its status, and runs neither its exit handlers nor its
// destructors: they are the teardown this end skips. The process is a fresh
// one (the threadsafe death-test style), so the sanitizers' leak check in it
// sees only its own memory.
TEST(ProcessEndTest, KeepsBufferedOutputAndStatusAndSkipsTheTeardown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string printed = outputPath(::getpid(), "out");
    const std::string markers = outputPath(::getpid(), "markers");
    EXPECT_EXIT(
        {
            // Fully buffered: nothing reaches the file before the flush.
            if (std::freopen(outputPath(::getppid(), "out").c_str(), "w", stdout) == nullptr)
                std::abort();
            std::setvbuf(stdout, nullptr, _IOFBF, 4096);
            std::atexit([] { appendMarker("atexit;"); });
            static MarksWhenDestroyed staticObject;
            MarksWhenDestroyed localObject;
            std::printf("last log line\n");
            zo::kesk::endProcessAfterShutdown(7);
        },
        testing::ExitedWithCode(7), "");
    EXPECT_EQ(fileText(printed), "last log line\n");
    EXPECT_EQ(fileText(markers), "");
    std::remove(printed.c_str());
    std::remove(markers.c_str());
}

} // namespace
