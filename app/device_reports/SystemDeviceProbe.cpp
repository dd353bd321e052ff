/*
 * Answers the DeviceProbe questions by calling the platform device functions anew each time; no
 * reading is kept between calls.
 */
#include "app/device_reports/SystemDeviceProbe.h"

#include <ctime>

#include "platform/device/SystemDeviceState.h"

namespace zo::kesk {

DeviceProbe::Battery SystemDeviceProbe::battery() const
{
    zo::platform::device::BatteryState state = zo::platform::device::readBattery();
    return { state.level, state.charging };
}

std::string SystemDeviceProbe::shortTime() const
{
    return zo::platform::device::formatShortTime(std::time(nullptr));
}

std::variant<uint64_t, DeviceProbe::Failure> SystemDeviceProbe::freeBytes(const std::string& path) const
{
    uint64_t bytes = 0;
    Failure failure { "statvfs", 0 };
    std::string text;
    // On failure the platform call supplies the reason in text and the code directly in
    // failure.code; the reason is then joined to the domain, which the caller can log.
    if (!zo::platform::device::freeBytes(path, bytes, text, failure.code)) {
        failure.domain = "statvfs: " + text;
        return failure;
    }
    return bytes;
}

int SystemDeviceProbe::writeError(const std::string& path) const
{
    return zo::platform::device::writeError(path);
}

} // namespace zo::kesk
