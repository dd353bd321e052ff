// The display's loss is said once, and known as gone only once said: the
// main loop ends as soon as it knows, and the process with it, so a line
// said after the flag was lost with a thread that was slow to write it.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/application/DisplayGoneNotice.h"
#include "tests/support/WaitUntil.h"
#include "vekit/base/Logger.h"

namespace {

// The lines said, each written slowly, as by a thread the machine's load
// holds back.
class SlowLines {
public:
    zo::kesk::DisplayGoneNotice::Say say()
    {
        return [this](const char* why) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.emplace_back(why);
        };
    }
    std::vector<std::string> lines()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

} // namespace

TEST(DisplayGoneNoticeTest, GoneOnlyOnceTheLineIsSaidAndSaidOnceWhoeverSeesItFirst)
{
    SlowLines lines;
    zo::kesk::DisplayGoneNotice notice(lines.say());
    EXPECT_FALSE(notice.gone());
    std::atomic<bool> watchSaid { false };
    // The display watch's thread sees the window go.
    std::thread watch([&] {
        notice.say("The window was destroyed by another program");
        watchSaid.store(true);
    });
    // The main loop looks every turn; once gone, the process may end at once.
    size_t linesWhenGone = 0;
    const bool gone = testing_support::waitUntil(
        [&] {
            if (!notice.gone())
                return false;
            linesWhenGone = lines.lines().size();
            return true;
        },
        std::chrono::minutes(1), std::chrono::milliseconds(1));
    EXPECT_TRUE(gone);
    EXPECT_EQ(linesWhenGone, 1u) << "gone before the line was said";
    // The X library's handler on the main thread sees the loss too: it
    // comes back only once the line is said, which is not said again.
    notice.say("The connection to the display was lost");
    EXPECT_EQ(lines.lines(), std::vector<std::string> { "The window was destroyed by another program" });
    watch.join();
    EXPECT_TRUE(watchSaid.load());
}

// The window hidden as it is destroyed sends the application to the
// background, which stops the logger: the line saying why still reaches
// standard output (the run's log), once.
TEST(DisplayGoneNoticeTest, TheLineIsWrittenAlsoWhileTheLoggerIsStopped)
{
    auto& logger = zo::logger::Logger::instance();
    const bool wasStarted = logger.isStarted();
    logger.stop();
    testing::internal::CaptureStdout();
    zo::kesk::DisplayGoneNotice notice(zo::kesk::DisplayGoneNotice::toUser());
    notice.say("The window was destroyed by another program");
    notice.say("The connection to the display was lost");
    const std::string output = testing::internal::GetCapturedStdout();
    if (wasStarted)
        logger.start();
    EXPECT_EQ(output, "The window was destroyed by another program; Turnova DJ ends\n");
    EXPECT_TRUE(notice.gone());
}
