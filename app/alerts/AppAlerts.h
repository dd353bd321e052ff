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
        // "Store URL": the store page opened by "Rate Now!"; while it is
        // empty there is nowhere to rate and the rating offer is left out.
        std::string storeUrl;
        // "Firmware Update URL": the maker's site for the firmware notice.
        std::string firmwareUpdateUrl;
        // The music folder the library scans (the setting "Music Folder").
        std::string musicFolder;
        // The home folder whose settings hold "Music Folder", for the
        // command that changes it.
        std::string home;
    };
    static constexpr const char* kHardwareNoticeShownKey = "Audiobus HW Message Shown";

    AppAlerts(zo::vekit::AlertService& service, AlertActions& actions, Settings settings,
        zo::vekit::UserDefaults* userDefaults);

    void showRateThisPopup(); // `kUIMsgShowRatePopup`; nothing with feature toggle 6 or without a store address
    void showLowMemoryRecordWarning(); // `kUIMsgLowDiskRecordWarning`
    void showRecordExitWarning(); // `kUIMsgRecordStoppedDiskFull`
    void showSoundCloudLogoutWarning(); // `kUIMsgConfirmSoundCloudLogout`
    void
    showMediaPlayerAuthorizationNeeded(); // `kUIMsgMusicLibraryAccessNeeded`: the music folder is missing or unreadable
    void showFirmwareNotice(const std::string& model); // `kUIMsgFirmwareNotice` when "ivalue" < "id"
    void showConnectionLost(); // `kUIMsgStreamStalled`
    void showVideoError(const std::string& message);
    void showConnectionError(const std::string& service); // at most once per run
    void unsupportedHardwareConnected(bool unsupported, const std::string& name); // once per installation

    static std::string firmwareMessage(const std::string& model, const std::string& firmwareUpdateUrl);
    // Where the music comes from and how to choose another folder.
    static std::string musicFolderMessage(const std::string& musicFolder, const std::string& home);

private:
    zo::vekit::AlertService& m_service;
    AlertActions& m_actions;
    Settings m_settings;
    zo::vekit::UserDefaults* m_userDefaults;
    bool m_serviceConnectionErrorShowing = false;
};

} // namespace zo::kesk
