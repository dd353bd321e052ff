#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace zo::kesk {

// What the machine tells about itself, for the device reports.
class DeviceProbe {
public:
    struct Battery {
        // 0..1; negative when the machine cannot tell.
        float level = 1.0f;
        // Charging or full; a machine without a battery reports 1.0 and charging.
        bool charging = true;
    };
    struct Failure {
        std::string domain;
        long code = 0;
    };

    virtual ~DeviceProbe() = default;
    virtual Battery battery() const = 0;
    // The current time in the locale's short style, without AM/PM.
    virtual std::string shortTime() const = 0;
    // Bytes available to the user in the file system holding path.
    virtual std::variant<uint64_t, Failure> freeBytes(const std::string& path) const = 0;
    // 0 when the folder at path can be written, else the errno of why not.
    virtual int writeError(const std::string& path) const = 0;
};

} // namespace zo::kesk
