#pragma once

#include <map>
#include <string>

// The usage-analytics and crash-report client behind the analytics wrapper.
// Texts are UTF-8. The application installs the implementation at start.
class IAnalyticsClient {
public:
    virtual ~IAnalyticsClient() = default;

    virtual void startSession() = 0;
    virtual void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters, bool timed)
        = 0;
    virtual void endTimedEvent(const std::string& name) = 0;
    // Called from the terminate handler: must not throw, and should not
    // allocate more than it must, since the process is about to end.
    virtual void logError(const char* name, const char* message, const char* detail) noexcept = 0;
};
