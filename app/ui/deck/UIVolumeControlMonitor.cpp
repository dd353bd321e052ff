/*
 * Builds the headphone monitor panel from its own layout and passes values on to its two sliders.
 * UIVolumeControl creates it and calls the setters when engine messages arrive.
 */
#include "UIVolumeControlMonitor.h"

#include "FindChild.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UISlider.h"

namespace zo::kesk {

namespace {

constexpr const char* kLayoutFile = "VolumeControlMonitor.xml";

} // namespace

UIVolumeControlMonitor::UIVolumeControlMonitor()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    // Either slider may be missing from the layout, so the loop below and both setters check for
    // null.
    m_monitor = findLayoutChild<zo::vekit::UISlider>(this, "monitor", kLayoutFile, true);
    m_cueMix = findLayoutChild<zo::vekit::UISlider>(this, "cuemix", kLayoutFile, true);
    for (zo::vekit::UISlider* slider : { m_monitor, m_cueMix }) {
        if (slider != nullptr) {
            slider->setVertical(false);
            slider->m_dragAnywhere = true;
            slider->m_keepValueOnTouch = true;
        }
    }
    // The cue mix keeps the double tap back to its middle; a level does not.
    if (m_monitor != nullptr) {
        // Turned off for this slider alone, which is why it stands outside the shared loop.
        m_monitor->setDoubleTapReset(false);
    }
}

void UIVolumeControlMonitor::setMonitorLevel(const float& level)
{
    if (m_monitor != nullptr) {
        m_monitor->setValue(level);
    }
}

void UIVolumeControlMonitor::setCueMix(const float& mix)
{
    if (m_cueMix != nullptr) {
        m_cueMix->setValue(mix);
    }
}

} // namespace zo::kesk
