#pragma once

#include <optional>
#include <string>

#include "app/device_reports/DeviceProbe.h"
#include "app/device_reports/DeviceStatusCore.h"

namespace zo::vekit {
class UserDefaults;
}

namespace zo::kesk {

// Reports the machine's state to the core: battery (and whether background
// track analysis may run), the clock, free disk space, network changes and
// the launch count. Each report is called by a main-loop timer or event.
class DeviceStatusReporter {
public:
    static constexpr const char* kLaunchCountKey = "QVX Launch Count Version 1.4.0";

    // documentsFolder is where recordings go; userDefaults may be null.
    DeviceStatusReporter(DeviceStatusCore& core, const DeviceProbe& probe, std::string documentsFolder,
        zo::vekit::UserDefaults* userDefaults);

    void checkBattery();
    void checkTime();
    void checkAvailableDiskSpace();
    // NetworkCheck's change callback: the status is already stored.
    void onNetworkStatusChanged(int32_t status);
    // Each time the application becomes active.
    void postAppLaunchCountNotification();

    // Feature toggle 4 forbids background analysis; toggle 5 allows it on any battery.
    static bool analysisAllowed(float level, bool charging, bool analysisDisabled, bool lowBatteryAnalysis);

private:
    DeviceStatusCore& m_core;
    const DeviceProbe& m_probe;
    std::string m_documentsFolder;
    zo::vekit::UserDefaults* m_userDefaults;
    // Toggles 4 and 5, read on the first battery check and kept.
    std::optional<bool> m_analysisDisabled;
    std::optional<bool> m_lowBatteryAnalysis;
};

} // namespace zo::kesk
