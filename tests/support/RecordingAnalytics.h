/*
 * Captures analytics events in memory so that a test can check them. Constructing the recorder
 * registers it with Analytics, logged events are appended to one vector in arrival order, and
 * destruction sets the registered client to null. Session starts, timed-event ends and errors
 * leave no trace.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "vekit/base/Analytics.h"
#include "vekit/base/IAnalyticsClient.h"

namespace testing_support {

// Installs itself as the analytics client while it lives and keeps every
// event it receives.
class RecordingAnalytics : public IAnalyticsClient {
public:
    struct Event {
        std::string name;
        std::map<std::string, std::string> parameters;
        bool timed;
    };

    RecordingAnalytics() { Analytics::setClient(this); }
    // Sets null instead of bringing back an earlier client, so recorders should not be nested.
    ~RecordingAnalytics() override { Analytics::setClient(nullptr); }

    void startSession() override { }
    void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters, bool timed) override
    {
        events.push_back({ name, parameters, timed });
    }
    void endTimedEvent(const std::string&) override { }
    void logError(const char*, const char*, const char*) noexcept override { }

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const Event& e : events)
            out.push_back(e.name);
        return out;
    }

    std::vector<Event> events;
};

} // namespace testing_support
