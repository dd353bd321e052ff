#pragma once

#include <mutex>

#include "vekit/base/ScreenInfoSource.h"

namespace zo::platform::ui {

// Screen metrics without a display: whatever the configuration (or a test)
// sets; a phone of 375 x 667 points at scale 2 until then.
class HeadlessScreen : public zo::vekit::ScreenInfoSource {
public:
    HeadlessScreen();
    zo::vekit::ScreenMetrics metrics() const override;
    void setMetrics(const zo::vekit::ScreenMetrics& metrics);

private:
    mutable std::mutex m_mutex;
    zo::vekit::ScreenMetrics m_metrics;
};

} // namespace zo::platform::ui
