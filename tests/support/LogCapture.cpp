#include "tests/support/LogCapture.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "vekit/base/Destination.h"
#include "vekit/base/Logger.h"
#include "vekit/base/RealtimeLog.h"

namespace testing_support {

namespace {

// The lines every capture shares: the logger keeps its destinations for the
// life of the process, so there is one sink and one store.
struct Store {
    std::mutex mutex;
    std::condition_variable logged;
    std::vector<std::string> lines;
};

Store& store()
{
    static Store s;
    return s;
}

class Sink : public zo::logger::Destination {
public:
    void start() override { }
    void stop() override { }
    void log(const std::string& line) override
    {
        {
            std::lock_guard<std::mutex> lock(store().mutex);
            store().lines.push_back(line);
        }
        store().logged.notify_all();
    }
};

int countIn(const std::vector<std::string>& lines, const std::string& needle)
{
    int n = 0;
    for (const std::string& line : lines) {
        n += line.find(needle) != std::string::npos ? 1 : 0;
    }
    return n;
}

} // namespace

LogCapture::LogCapture()
{
    auto& logger = zo::logger::Logger::instance();
    static bool added = false;
    if (!added) {
        const bool wasStarted = logger.isStarted();
        logger.stop();
        logger.addDestination(std::make_unique<Sink>());
        if (wasStarted) {
            logger.start();
        }
        added = true;
    }
    m_startedHere = !logger.isStarted();
    logger.start();
    // Real-time events reported before the capture (by earlier tests in the
    // same binary, say) would otherwise merge into a later line's count.
    zo::logger::RealtimeLog::drain();
    take();
}

LogCapture::~LogCapture()
{
    if (m_startedHere) {
        zo::logger::Logger::instance().stop();
    }
}

std::vector<std::string> LogCapture::take()
{
    std::lock_guard<std::mutex> lock(store().mutex);
    return std::exchange(store().lines, {});
}

int LogCapture::count(const std::string& needle) const
{
    std::lock_guard<std::mutex> lock(store().mutex);
    return countIn(store().lines, needle);
}

bool LogCapture::waitFor(const std::string& needle, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(store().mutex);
    return store().logged.wait_for(lock, timeout, [&] { return countIn(store().lines, needle) > 0; });
}

} // namespace testing_support
