/*
 * Maps a machine identifier to a small class number, keeps that number in one process-wide atomic
 * and derives the device questions and the frame interval from it. The setters all end in
 * setDeviceClass, and the questions read the number anew at each call. Until a setter has run they
 * answer for class 0, which counts as both new and fast.
 */
#include "vekit/base/DeviceClass.h"

#include <atomic>
#include <cstring>
#include <sys/utsname.h>

namespace {

std::atomic<int> g_deviceClass { 0 };

bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

int deviceClassFromMachine(const char* machine)
{
    if (!machine) {
        return 0;
    }
    struct Rule {
        const char* prefix;
        int deviceClass;
    };
    static constexpr Rule kRules[] = { { "iPhone2", 1 }, { "iPhone3", 2 }, { "iPhone4", 3 }, { "iPhone5", 4 },
        { "iPod4", 5 }, { "iPod5", 6 }, { "iPad2", 7 }, { "iPad3,1", 8 }, { "iPad3,2", 8 }, { "iPad3,3", 8 } };
    // No prefix in the table is the start of another, so the order of the rules does not matter.
    // "iPhone5,2" gives 4, while "iPad3,4" matches no rule and falls through to 0.
    for (const Rule& rule : kRules) {
        if (startsWith(machine, rule.prefix)) {
            return rule.deviceClass;
        }
    }
    return 0;
}

void setDeviceClass(int deviceClass)
{
    // Relaxed order is enough because the number stands alone: no other data is published along
    // with it.
    g_deviceClass.store(deviceClass, std::memory_order_relaxed);
}

void setDeviceClassFromMachine(const char* machine)
{
    setDeviceClass(deviceClassFromMachine(machine));
}

void setDeviceClassFromSystem()
{
    struct utsname name { };
    // A failed uname is passed on as null, which ends as class 0.
    setDeviceClassFromMachine(uname(&name) == 0 ? name.machine : nullptr);
}

int getDeviceClass()
{
    return g_deviceClass.load(std::memory_order_relaxed);
}

bool isSlowDevice()
{
    const int c = getDeviceClass();
    return c == 1 || c == 2 || c == 5;
}

bool isFastDevice()
{
    return !isSlowDevice();
}

bool isFastDeviceForRatePopup()
{
    return !isSlowDevice();
}

bool isFastDeviceForSynth()
{
    return !isSlowDevice();
}

bool isNewDevice()
{
    // Identifiers that match no rule get class 0, so they land here as new.
    const int c = getDeviceClass();
    return c == 0 || c > 8;
}

bool isNewDeviceForEngine()
{
    return isNewDevice();
}

bool isKnownDeviceClass()
{
    const int c = getDeviceClass();
    return c >= 1 && c <= 8;
}

bool isDeviceClassIPhone5OrNew()
{
    return getDeviceClass() == 4 || isNewDevice();
}

bool isDeviceClassIPhone3()
{
    return getDeviceClass() == 2;
}

bool isDeviceClassIPhone2OrIPod4()
{
    const int c = getDeviceClass();
    return c == 1 || c == 5;
}

int displayFrameInterval()
{
    if (isDeviceClassIPhone3()) {
        return 2;
    }
    return isDeviceClassIPhone2OrIPod4() ? 3 : 1;
}

bool isFastDeviceForPhoneFrame()
{
    return !isSlowDevice();
}

bool isFastDeviceForPhoneLayout()
{
    return !isSlowDevice();
}

bool isFastDeviceForSliders()
{
    return !isSlowDevice();
}

bool isMasterEffectDevice()
{
    return true;
}
