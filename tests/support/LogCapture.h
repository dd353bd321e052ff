#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "vekit/base/Logger.h"

namespace testing_support {

// Collects the process logger's lines while it lives. Its destination is
// added once per process, also when other tests already started the logger;
// the logger is left running or stopped as it was found.
class LogCapture {
public:
    LogCapture()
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
        take();
    }
    ~LogCapture()
    {
        if (m_startedHere) {
            zo::logger::Logger::instance().stop();
        }
    }

    // The lines logged since the last take, in order.
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> lock(store().mutex);
        return std::exchange(store().lines, {});
    }

private:
    struct Store {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    static Store& store()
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
            std::lock_guard<std::mutex> lock(store().mutex);
            store().lines.push_back(line);
        }
    };

    bool m_startedHere = false;
};

} // namespace testing_support
