#pragma once

#include "app/device_reports/DeviceProbe.h"

namespace zo::kesk {

// The machine's own readings (SDL power information, the locale's clock, statvfs).
class SystemDeviceProbe : public DeviceProbe {
public:
    Battery battery() const override;
    std::string shortTime() const override;
    std::variant<uint64_t, Failure> freeBytes(const std::string& path) const override;
    int writeError(const std::string& path) const override;
};

} // namespace zo::kesk
