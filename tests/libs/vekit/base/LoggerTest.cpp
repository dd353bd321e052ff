#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/OutputCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/ConsoleDestination.h"
#include "vekit/base/FileDestination.h"
#include "vekit/base/LogMessage.h"
#include "vekit/base/Logger.h"
#include "vekit/base/RealtimeLog.h"

using zo::logger::Destination;
using zo::logger::Logger;
using zo::logger::RealtimeLog;

namespace {

// Every call of every recording destination, in the order it happened.
struct CallLog {
    std::mutex mutex;
    std::vector<std::string> calls;

    void record(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(calls, {});
    }
};

CallLog& callLog()
{
    static CallLog log;
    return log;
}

class RecordingDestination : public Destination {
public:
    explicit RecordingDestination(std::string name)
        : m_name(std::move(name))
    {
    }
    void start() override { callLog().record(m_name + ".start"); }
    void stop() override { callLog().record(m_name + ".stop"); }
    void log(const std::string& line) override { callLog().record(m_name + ":" + line); }

private:
    std::string m_name;
};

// The logger is one per process, so the recording destinations are added
// once, in the order A then B, and every test starts from a stopped logger.
class LoggerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static bool added = false;
        if (!added) {
            Logger::instance().addDestination(std::make_unique<RecordingDestination>("A"));
            Logger::instance().addDestination(std::make_unique<RecordingDestination>("B"));
            added = true;
        }
    }
    void SetUp() override
    {
        Logger::instance().stop();
        // Real-time reports left pending by an earlier test (a full queue's
        // overflow, say) would reach these destinations at the next start.
        RealtimeLog::drain();
        callLog().take();
    }
    void TearDown() override { Logger::instance().stop(); }
};

} // namespace

TEST_F(LoggerTest, IsOneProcessWideObject)
{
    EXPECT_EQ(&Logger::instance(), &Logger::instance());
}

TEST_F(LoggerTest, DeliversOnlyWhileStartedInTheOrderAdded)
{
    Logger& logger = Logger::instance();
    logger.logf("before start\n");
    logger.start();
    logger.logf("line %d\n", 1);
    logger.stop();
    logger.logf("while stopped\n");
    logger.start();
    logger.log("again");

    EXPECT_THAT(callLog().take(),
        ::testing::ElementsAre("A.start", "B.start", "A:line 1\n", "B:line 1\n", "A.stop", "B.stop", "A.start",
            "B.start", "A:again", "B:again"));
}

TEST_F(LoggerTest, RepeatedStartOrStopCallsNoDestination)
{
    Logger& logger = Logger::instance();
    logger.stop();
    logger.start();
    logger.start();
    logger.stop();
    logger.stop();
    EXPECT_THAT(callLog().take(), ::testing::ElementsAre("A.start", "B.start", "A.stop", "B.stop"));
}

TEST_F(LoggerTest, CutsLinesAt254CharactersAndAddsNothing)
{
    Logger& logger = Logger::instance();
    logger.start();
    const std::string chars300(300, 'q');
    logger.logf("%s", chars300.c_str());
    logger.logf("%s", "100% sure");
    // A cut line keeps its line end, or the next line would run on after it.
    logger.logf("%s\n", chars300.c_str());
    logger.logf("%s%d\n", std::string(253, 'r').c_str(), 7);
    logger.logf("%s\n", std::string(253, 's').c_str());
    const auto calls = callLog().take();
    ASSERT_EQ(calls.size(), 12u);
    EXPECT_EQ(calls[2], "A:" + std::string(254, 'q'));
    EXPECT_EQ(calls[3], "B:" + std::string(254, 'q'));
    EXPECT_EQ(calls[4], "A:100% sure");
    EXPECT_EQ(calls[6], "A:" + std::string(253, 'q') + "\n");
    EXPECT_EQ(calls[8], "A:" + std::string(253, 'r') + "\n");
    EXPECT_EQ(calls[10], "A:" + std::string(253, 's') + "\n") << "not cut: unchanged";
}

TEST_F(LoggerTest, AddingWhileStartedThrowsAndKeepsTheDestinationWithTheCaller)
{
    Logger& logger = Logger::instance();
    logger.start();
    std::unique_ptr<Destination> extra = std::make_unique<RecordingDestination>("X");
    try {
        logger.addDestination(std::move(extra));
        FAIL() << "expected std::logic_error";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "cannot add new destination to started zo::logger::Logger");
    }
    EXPECT_NE(extra, nullptr);
    logger.logf("after");
    EXPECT_THAT(callLog().take(), ::testing::ElementsAre("A.start", "B.start", "A:after", "B:after"));
}

TEST_F(LoggerTest, ConcurrentWritersNeverInterleaveWithinALine)
{
    const testing_support::ScratchFolder scratch;
    const std::string path = scratch / "lines.log";

    // A second logger is not possible, so the file destination is driven
    // directly, as the logger would drive it.
    zo::logger::FileDestination file(path);
    file.start();
    Logger::instance().start();
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t, &file] {
            const std::string body(100, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) {
                Logger::instance().logf("%s\n", body.c_str());
                file.log(body + "\n");
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    file.stop();

    // Every recorded line is whole.
    const auto calls = callLog().take();
    EXPECT_EQ(calls.size(), 2u + 2u * kThreads * kLines);
    FILE* in = std::fopen(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    char line[256];
    int count = 0;
    while (std::fgets(line, sizeof line, in)) {
        const std::string text(line);
        ASSERT_EQ(text.size(), 101u);
        EXPECT_EQ(text.find_first_not_of(text[0]), 100u) << text;
        ++count;
    }
    std::fclose(in);
    EXPECT_EQ(count, kThreads * kLines);
}

TEST(LogMessage, WritesTheTextToStandardErrorUnchanged)
{
    testing_support::OutputCapture output(stderr);
    zo::vekit::logMessage("value %d%%", 50);
    zo::vekit::logNothing("never %d", 1);
    const std::string chars300(300, 'w');
    zo::vekit::logMessage("%s", chars300.c_str());
    zo::vekit::logMessage("%s\n", chars300.c_str());
    EXPECT_EQ(output.stop(), "value 50%" + std::string(254, 'w') + std::string(253, 'w') + "\n");
}

TEST(ConsoleDestination, WritesLinesWhole)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);
    ASSERT_NE(stream, nullptr);
    {
        zo::logger::ConsoleDestination console(stream);
        console.start();
        console.log("one\n");
        console.log("two");
        console.stop();
    }
    std::fclose(stream);
    EXPECT_EQ(std::string(buffer, size), "one\ntwo");
    free(buffer);
}

// Standard output into a file is fully buffered: each line must reach the
// file while the program runs, or a killed program's last lines are lost.
TEST(ConsoleDestination, EachLineReachesAFileAtOnce)
{
    testing_support::ScratchFolder dir;
    const std::string path = dir / "log.txt";
    FILE* stream = std::fopen(path.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    const auto fileText = [&path] {
        std::ifstream file(path);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    zo::logger::ConsoleDestination console(stream);
    console.start();
    console.log("first frame drawn\n");
    EXPECT_EQ(fileText(), "first frame drawn\n");
    console.log("library loaded\n");
    EXPECT_EQ(fileText(), "first frame drawn\nlibrary loaded\n");
    console.stop();
    std::fclose(stream);
}
