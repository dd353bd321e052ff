#pragma once

#include <memory>

#include "vekit/base/Device.h"
#include "vekit/base/ScreenInfoSource.h"

namespace testing_support {

// A fixed screen: idiom, the size in points that gives a screen-size class,
// and the scale.
class FixedScreen : public zo::vekit::ScreenInfoSource {
public:
    explicit FixedScreen(const zo::vekit::ScreenMetrics& metrics)
        : m_metrics(metrics)
    {
    }
    zo::vekit::ScreenMetrics metrics() const override { return m_metrics; }

private:
    zo::vekit::ScreenMetrics m_metrics;
};

// Installs a device class for one test: a tablet (size class 1 or 2) or a
// phone (size class 0 to 3), at a scale.
class DeviceClassSetting {
public:
    DeviceClassSetting(bool tablet, int sizeClass, float scale = 1.0f)
    {
        zo::vekit::ScreenMetrics metrics;
        metrics.idiom = tablet ? zo::vekit::ScreenMetrics::kTablet : zo::vekit::ScreenMetrics::kPhone;
        // The longer side of a screen of each class.
        static const float kPhoneSides[4] = { 480, 568, 667, 812 };
        static const float kTabletSides[3] = { 1024, 1024, 1366 };
        const int index
            = sizeClass < 0 ? 0 : (tablet ? (sizeClass > 2 ? 2 : sizeClass) : (sizeClass > 3 ? 3 : sizeClass));
        metrics.heightPoints = tablet ? kTabletSides[index] : kPhoneSides[index];
        metrics.widthPoints = tablet ? 768 : 320;
        metrics.scale = scale;
        zo::vekit::Device::instance().setScreenSource(std::make_shared<FixedScreen>(metrics));
    }
    ~DeviceClassSetting() { zo::vekit::Device::instance().setScreenSource(nullptr); }
    DeviceClassSetting(const DeviceClassSetting&) = delete;
    DeviceClassSetting& operator=(const DeviceClassSetting&) = delete;
};

} // namespace testing_support
