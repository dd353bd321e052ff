#pragma once

// The process-wide device class, set once by the application shell from the
// machine identifier. Class 0 is "new and unknown" and counts as fast; every
// Linux machine reads class 0. Classes 1 to 8 are older, known models.

// The class for a machine identifier (the machine field of uname).
int deviceClassFromMachine(const char* machine);
void setDeviceClass(int deviceClass);
// Sets the class from a machine identifier; null gives class 0.
void setDeviceClassFromMachine(const char* machine);
// Sets the class from this system's machine identifier (uname); class 0 on Linux.
void setDeviceClassFromSystem();
int getDeviceClass();

bool isSlowDevice(); // classes 1, 2, 5
bool isFastDevice(); // every class but 1, 2, 5
bool isFastDeviceForRatePopup(); // every class but 1, 2, 5
bool isFastDeviceForSynth(); // every class but 1, 2, 5
bool isNewDevice(); // 0 and above 8
bool isNewDeviceForEngine(); // 0 and above 8
bool isKnownDeviceClass(); // 1 to 8
bool isDeviceClassIPhone5OrNew(); // 4, 0 and above 8
bool isDeviceClassIPhone3(); // 2: the display link runs at frame interval 2
bool isDeviceClassIPhone2OrIPod4(); // 1, 5: frame interval 3
// Display refreshes per frame tick: 2 for class 2, 3 for classes 1 and 5, else 1.
int displayFrameInterval();
bool isFastDeviceForPhoneFrame(); // every class but 1, 2, 5
bool isFastDeviceForPhoneLayout(); // every class but 1, 2, 5
bool isFastDeviceForSliders(); // every class but 1, 2, 5
bool isMasterEffectDevice(); // every class: the master track gets its effect
