#pragma once

#include <memory>
#include <mutex>

#include "vekit/base/ScreenInfoSource.h"

namespace zo::vekit {

// What device the application runs on: tablet or phone, the screen-size
// class (0 to 3, choosing the "-small", plain, "-large" and "-xlarge"
// resource folders) and the drawing scale. Every answer is read from the
// installed screen source at the moment of the call; without a source the
// device is a phone with an empty screen at scale 1.
class Device {
public:
    static Device& instance();

    // Installs the platform layer's source (null removes it).
    void setScreenSource(std::shared_ptr<const ScreenInfoSource> source);

    // True when the idiom is anything other than phone.
    bool isPad() const;
    int screenSizeClass() const;
    // The screen's scale, except 2 for a screen of scale 3 or more in class 1.
    float screenScale() const;
    // The main screen's own scale (pixels per point), as the platform reports
    // it: for pictures rendered at the screen's full resolution.
    float mainScreenScale() const;

    // The rules above for given metrics.
    static int sizeClassFor(const ScreenMetrics& metrics);
    static float scaleFor(const ScreenMetrics& metrics);

private:
    Device() = default;
    ScreenMetrics metrics() const;

    mutable std::mutex m_mutex;
    std::shared_ptr<const ScreenInfoSource> m_source;
};

} // namespace zo::vekit
