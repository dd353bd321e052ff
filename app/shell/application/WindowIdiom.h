#pragma once

#include <string>

namespace zo::vekit {
class UserDefaults;
}

namespace zo::kesk {

// The device-class setting of a desktop: which layouts the window is opened
// for. The window's size then chooses the idiom (tablet layouts from 768
// points tall), so the setting only picks the default size.
class WindowIdiom {
public:
    // The user default, and the environment variable that overrides it for
    // one run; "tablet" or "phone".
    static constexpr const char* kDefaultsKey = "DeviceIdiom";
    static constexpr const char* kEnvironmentVariable = "TURNOVADJ_IDIOM";

    struct Size {
        int widthPoints = 1136;
        int heightPoints = 640;
    };

    // "tablet": 1024 x 768; anything else the phone's 1136 x 640 (an
    // unknown name with one log line).
    static Size windowSize(const std::string& idiom);
    // The environment's value when set, else the user default's, else "phone".
    static std::string chosen(const char* environmentValue, const zo::vekit::UserDefaults& defaults);
};

} // namespace zo::kesk
