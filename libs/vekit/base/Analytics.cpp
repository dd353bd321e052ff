#include "vekit/base/Analytics.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "vekit/base/StringNS.h"

namespace Analytics {

namespace {

std::atomic<IAnalyticsClient*> g_client { nullptr };
std::terminate_handler g_previousHandler = nullptr;

std::string toPlatform(const zo::vekit::String& text)
{
    return zo::vekit::StringNS(text).toPlatformString();
}

// Reports the uncaught exception, then leaves the ending of the process to
// the handler that was installed before (the runtime's abort by default).
[[noreturn]] void onTerminate()
{
    static std::atomic<bool> reported { false };
    if (!reported.exchange(true)) {
        const char* detail = "no exception";
        std::string what;
        if (std::exception_ptr current = std::current_exception()) {
            detail = "unknown exception";
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& error) {
                what = error.what();
                detail = what.c_str();
            } catch (...) {
            }
        }
        if (IAnalyticsClient* client = g_client.load()) {
            client->logError("Uncaught", "Crash!", detail);
        }
    }
    if (g_previousHandler) {
        g_previousHandler();
    }
    std::abort();
}

} // namespace

void setClient(IAnalyticsClient* client)
{
    g_client.store(client);
}

IAnalyticsClient* getClient()
{
    return g_client.load();
}

void startSession()
{
    if (IAnalyticsClient* client = g_client.load()) {
        client->startSession();
    }
    const std::terminate_handler previous = std::set_terminate(onTerminate);
    if (previous != onTerminate) {
        g_previousHandler = previous;
    }
}

void logEvent(const zo::vekit::String& name, bool timed)
{
    if (IAnalyticsClient* client = g_client.load()) {
        client->logEvent(toPlatform(name), {}, timed);
    }
}

void logEvent(const zo::vekit::String& name, const zo::vekit::String& key, const zo::vekit::String& value, bool timed)
{
    if (IAnalyticsClient* client = g_client.load()) {
        client->logEvent(toPlatform(name), { { toPlatform(key), toPlatform(value) } }, timed);
    }
}

void logEvent(
    const zo::vekit::String& name, const std::map<zo::vekit::String, zo::vekit::String>& parameters, bool timed)
{
    if (IAnalyticsClient* client = g_client.load()) {
        std::map<std::string, std::string> converted;
        for (const auto& [key, value] : parameters) {
            converted[toPlatform(key)] = toPlatform(value);
        }
        client->logEvent(toPlatform(name), converted, timed);
    }
}

void endTimedEvent(const zo::vekit::String& name)
{
    if (IAnalyticsClient* client = g_client.load()) {
        client->endTimedEvent(toPlatform(name));
    }
}

} // namespace Analytics
