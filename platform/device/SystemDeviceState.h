#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace zo::platform::device {

struct BatteryState {
    // 0..1; -1 when the machine cannot tell.
    float level = 1.0f;
    bool charging = true;
};

// SDL's power information: charging or charged counts as charging; on
// battery, level = percent / 100; no battery: 1.0 and charging (a desktop
// is powered); unknown: -1 and not charging.
BatteryState readBattery();

// The time in the current locale's short style (hours and minutes), 12-hour
// locales without their AM/PM mark.
std::string formatShortTime(std::time_t when);

// Bytes available to unprivileged users on the file system of path
// (statvfs: f_bavail * f_frsize); errno text and number on failure.
bool freeBytes(const std::string& path, uint64_t& bytes, std::string& errorText, long& errorCode);

// 0 when the folder at path can be written, else the errno of why not
// (EROFS on a read-only file system, EACCES without permission).
int writeError(const std::string& path);

} // namespace zo::platform::device
