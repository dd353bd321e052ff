/*
 * Answers each question about the machine with a fresh SDL or C library call: power, clock text,
 * free space and write access. Nothing is cached here, so the functions need no order among
 * themselves.
 */
#include "platform/device/SystemDeviceState.h"

#include <SDL.h>
#include <cerrno>
#include <cstring>
#include <langinfo.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace zo::platform::device {

BatteryState readBattery()
{
    int percent = -1;
    switch (SDL_GetPowerInfo(nullptr, &percent)) {
    case SDL_POWERSTATE_ON_BATTERY:
        // SDL leaves percent below 0 when it cannot tell the charge; 42 gives 0.42.
        return { percent < 0 ? -1.0f : static_cast<float>(percent) / 100.0f, false };
    case SDL_POWERSTATE_CHARGING:
    case SDL_POWERSTATE_CHARGED:
        // On mains power an unknown charge counts as full, not as -1.
        return { percent < 0 ? 1.0f : static_cast<float>(percent) / 100.0f, true };
    case SDL_POWERSTATE_NO_BATTERY:
        return { 1.0f, true };
    default:
        return { -1.0f, false };
    }
}

std::string formatShortTime(std::time_t when)
{
    std::tm local {};
    localtime_r(&when, &local);
    // A locale with AM/PM marks shows 12-hour time; the mark itself is left out.
    const char* am = nl_langinfo(AM_STR);
    // Marks alone do not decide: a locale that has them but whose time format contains %H still
    // gets 24-hour time.
    const bool twelveHour = am && *am && std::strstr(nl_langinfo(T_FMT), "%H") == nullptr;
    char text[32];
    if (std::strftime(text, sizeof text, twelveHour ? "%I:%M" : "%H:%M", &local) == 0)
        return {};
    std::string result = text;
    if (twelveHour && result.size() > 1 && result[0] == '0')
        result.erase(0, 1);
    return result;
}

bool freeBytes(const std::string& path, uint64_t& bytes, std::string& errorText, long& errorCode)
{
    struct statvfs info { };
    if (statvfs(path.c_str(), &info) != 0) {
        errorCode = errno;
        errorText = std::strerror(errno);
        return false;
    }
    // Widened before the multiplication, so the product is computed in 64 bits.
    bytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    return true;
}

int writeError(const std::string& path)
{
    // access answers EROFS for a read-only file system even to root, who
    // passes every permission check.
    return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

} // namespace zo::platform::device
