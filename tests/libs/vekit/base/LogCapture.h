#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vekit/base/Logger.h"

namespace testing_support {

// Collects the process-wide logger's lines while it lives. The collecting
// destination is added once per process; the logger runs only while a
// capture exists, so tests that add their own destinations still can.
class LogCapture {
public:
    LogCapture()
    {
        static bool added = false;
        if (!added) {
            zo::logger::Logger::instance().addDestination(std::make_unique<Sink>());
            added = true;
        }
        take();
        zo::logger::Logger::instance().start();
    }
    ~LogCapture() { zo::logger::Logger::instance().stop(); }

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
};

} // namespace testing_support
