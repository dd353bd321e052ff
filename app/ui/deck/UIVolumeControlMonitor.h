#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UISlider;
} // namespace zo::vekit

namespace zo::kesk {

// The monitor section of the volume control: the headphone monitor level
// and the cue mix. Created by the volume control in code, not by layouts.
class UIVolumeControlMonitor : public zo::vekit::UIItem {
public:
    UIVolumeControlMonitor();
    ~UIVolumeControlMonitor() override = default;

    void setMonitorLevel(const float& level);
    void setCueMix(const float& mix);

    zo::vekit::UISlider* monitorSlider() const { return m_monitor; }
    zo::vekit::UISlider* cueMixSlider() const { return m_cueMix; }

private:
    zo::vekit::UISlider* m_monitor = nullptr;
    zo::vekit::UISlider* m_cueMix = nullptr;
};

} // namespace zo::kesk
