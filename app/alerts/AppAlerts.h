#pragma once

#include <functional>
#include <string>

#include "vekit/base/AlertService.h"

namespace zo::vekit {
class UserDefaults;
}

namespace zo::kesk {

// What the alerts' buttons do in the application.
class AlertActions {
public:
    virtual ~AlertActions() = default;
    // later true keeps the rating offer eligible; false ends it for good.
    virtual void handleRatePopup(bool later) = 0;
    virtual void logoutSoundCloud() = 0;
    // Opens an address in the system browser.
    virtual void openAddress(const std::string& address) = 0;
};

// The platform alerts the core asks for, with their texts and buttons, and
// what their buttons do. Main thread; answers arrive later as main-loop tasks.
class AppAlerts {
public:
    struct Settings {
        // "Store URL": the store page opened by "Rate Now!".
        std::string storeUrl;
        // "Firmware Update URL": the maker's site for the firmware notice.
        std::string firmwareUpdateUrl;
    };
    static constexpr const char* kHardwareNoticeShownKey = "Audiobus HW Message Shown";

    AppAlerts(zo::vekit::AlertService& service, AlertActions& actions, Settings settings,
        zo::vekit::UserDefaults* userDefaults);

    void showRateThisPopup(); // UI 131; nothing with feature toggle 6
    void showLowMemoryRecordWarning(); // UI 168
    void showRecordExitWarning(); // UI 169
    void showSoundCloudLogoutWarning(); // UI 285
    void showMediaPlayerAuthorizationNeeded(); // UI 288
    void showFirmwareNotice(const std::string& model); // UI 73 when "ivalue" < "id"
    void showConnectionLost(); // UI 130
    void showVideoError(const std::string& message);
    void showConnectionError(const std::string& service); // at most once per run
    void unsupportedHardwareConnected(bool unsupported, const std::string& name); // once per installation

    static std::string firmwareMessage(const std::string& model, const std::string& firmwareUpdateUrl);

private:
    zo::vekit::AlertService& m_service;
    AlertActions& m_actions;
    Settings m_settings;
    zo::vekit::UserDefaults* m_userDefaults;
    bool m_serviceConnectionErrorShowing = false;
};

} // namespace zo::kesk
