#include "app/shell/startup/AppStartup.h"

#include <cstdio>

#include "app/shell/startup/ForkedChildGuard.h"
#include "platform/analytics/JsonLinesAnalytics.h"
#include "platform/ui/ApplicationHome.h"
#include "platform/ui/BundleLocator.h"
#include "platform/websocket/WebSocketDestination.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/ConsoleDestination.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FeatureToggle.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/InstanceLock.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::String;

AppStartup::AppStartup() = default;

AppStartup::~AppStartup()
{
    finish();
    if (m_instanceLock)
        ForkedChildGuard::setLockDescriptor(-1);
}

std::string AppStartup::webSocketUri(const SettingsMgr& settings)
{
    return settings.getString(String(kWebSocketUriSetting), String(kDefaultWebSocketUri), 0).toStdString();
}

bool AppStartup::start()
{
    if (m_started) {
        return true;
    }
    m_home = zo::platform::ui::ApplicationHome::path();
    if (m_home.isEmpty()) {
        // The logger is not running yet: this is the only report.
        std::fputs("Turnova DJ: no home folder (see TURNOVADJ_HOME)\n", stderr);
        finish();
        return false;
    }
    zo::platform::ui::BundleLocator::installMainBundle();
    m_folders = std::make_shared<DirectoryMap>(m_home, String(""));

    // The console log runs first, so a damaged "features.xml" or
    // "settings.xml" is reported; the toggles then decide the other
    // destinations. The log is the developer's, on standard error: standard
    // output carries the user's lines alone (UserLine).
    auto& logger = zo::logger::Logger::instance();
    logger.addDestination(std::make_unique<zo::logger::ConsoleDestination>(stderr));
    logger.start();
    logger.logf("Turnova DJ %s\n", TURNOVA_VERSION);
    installAppFeatureToggles(m_folders);
    m_instanceLock = std::make_unique<InstanceLock>(m_home.toStdString());
    // A forked copy of the process lets the claim go (ForkedChildGuard).
    ForkedChildGuard::setLockDescriptor(m_instanceLock->descriptor());
    m_started = true;
    if (anotherInstanceRuns()) {
        return true;
    }

    m_analytics = std::make_unique<zo::platform::analytics::JsonLinesAnalytics>();
    m_analytics->setEventsFilePath(
        zo::vekit::joinPath(m_folders->getPrivatePath(), String(kEventsFileName)).toStdString());
    Analytics::setClient(m_analytics.get());
    Analytics::startSession();
    logger.logf("home folder %s\n", m_home.c_str());
    return true;
}

bool AppStartup::anotherInstanceRuns() const
{
    return m_instanceLock && m_instanceLock->heldElsewhere();
}

std::string AppStartup::instanceHolder() const
{
    return anotherInstanceRuns() ? m_instanceLock->holder() : std::string();
}

void AppStartup::addWebSocketLog(const SettingsMgr& settings)
{
    if (!m_started || m_webSocketAdded || !zo::vekit::FeatureToggle(kFeatureEnableWebsocketLogging)) {
        return;
    }
    // Destinations join a stopped logger; its next start opens the session.
    auto& logger = zo::logger::Logger::instance();
    logger.stop();
    zo::platform::websocket::addWebSocketDestinationIfEnabled(logger, webSocketUri(settings));
    logger.start();
    m_webSocketAdded = true;
}

void AppStartup::finish()
{
    if (m_started) {
        Analytics::setClient(nullptr);
        // Stopping ends every destination's session (the websocket's
        // "logEnd" included) while the process still runs.
        zo::logger::Logger::instance().stop();
        m_started = false;
    }
}

} // namespace zo::kesk
