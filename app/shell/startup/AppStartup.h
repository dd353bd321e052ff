#pragma once

#include <memory>
#include <string>

#include "vekit/base/String.h"

namespace zo::platform::analytics {
class JsonLinesAnalytics;
} // namespace zo::platform::analytics

namespace zo::kesk {

class DirectoryMap;
class InstanceLock;
class SettingsMgr;

// Brings up what the application needs before its run loop, in this order:
// the home folder and its folder map, the logger on standard output, the
// feature toggles, the claim on the home folder (InstanceLock) and, unless
// another instance holds it, the analytics client on its events file. The runtime
// library and the settings are the session's (SessionMgr::initialize); once
// they exist, addWebSocketLog adds the websocket log when feature toggle 7
// is on, to the "WebSocketLogURI" setting. finish (or the destructor) undoes
// it before main returns: analytics client removed, the logger stopped
// (which ends the websocket session).
class AppStartup {
public:
    static constexpr const char* kWebSocketUriSetting = "WebSocketLogURI";
    static constexpr const char* kDefaultWebSocketUri = "ws://127.0.0.1:8080";
    // In the private folder.
    static constexpr const char* kEventsFileName = "events.jsonl";

    AppStartup();
    ~AppStartup();
    AppStartup(const AppStartup&) = delete;
    AppStartup& operator=(const AppStartup&) = delete;

    // False, with a line on standard error, when there is no home folder.
    bool start();
    // Once, after start; nothing unless feature toggle 7 is on.
    void addWebSocketLog(const SettingsMgr& settings);
    // Nothing when not started.
    void finish();

    const zo::vekit::String& home() const { return m_home; }
    // After start: another instance holds the home folder. No analytics
    // client was made, so nothing of the home was written.
    bool anotherInstanceRuns() const;
    // Who holds the home folder when anotherInstanceRuns: the application
    // or a tool that writes it ("turnova-session (process 41)").
    std::string instanceHolder() const;
    std::shared_ptr<DirectoryMap> folders() const { return m_folders; }

    // The websocket log's endpoint: the setting (type tag 0), else the default.
    static std::string webSocketUri(const SettingsMgr& settings);

private:
    bool m_started = false;
    bool m_webSocketAdded = false;
    zo::vekit::String m_home;
    std::shared_ptr<DirectoryMap> m_folders;
    std::unique_ptr<zo::platform::analytics::JsonLinesAnalytics> m_analytics;
    std::unique_ptr<InstanceLock> m_instanceLock;
};

} // namespace zo::kesk
