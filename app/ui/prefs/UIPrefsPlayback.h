#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UISwitch;
} // namespace zo::vekit

namespace zo::kesk {

class UIPrefsPicker;

// The Playback page: default loop size, beat quantize, number of hot cues,
// default zoom, tempo detection range and tempo range pickers, and the
// "Freeze on load" and slicer-quantize switches. It shows the engine's
// state; the user's choices rise as picker and switch messages.
class UIPrefsPlayback : public zo::vekit::UIItem {
public:
    UIPrefsPlayback();
    ~UIPrefsPlayback() override = default;

    void handleEngineMessage(const zo::vekit::UIMessage& message);

    UIPrefsPicker* loopSize() const { return m_loopSize; }
    UIPrefsPicker* quantize() const { return m_quantize; }
    UIPrefsPicker* hotCues() const { return m_hotCues; }
    UIPrefsPicker* defaultZoom() const { return m_defaultZoom; }
    UIPrefsPicker* tempoDetect() const { return m_tempoDetect; }
    UIPrefsPicker* tempoRange() const { return m_tempoRange; }
    zo::vekit::UISwitch* freezeOnLoad() const { return m_freezeOnLoad; }
    zo::vekit::UISwitch* slicerQuant() const { return m_slicerQuant; }

private:
    UIPrefsPicker* m_loopSize = nullptr;
    UIPrefsPicker* m_quantize = nullptr;
    UIPrefsPicker* m_hotCues = nullptr; // optional
    UIPrefsPicker* m_defaultZoom = nullptr;
    UIPrefsPicker* m_tempoDetect = nullptr;
    UIPrefsPicker* m_tempoRange = nullptr;
    zo::vekit::UISwitch* m_freezeOnLoad = nullptr;
    zo::vekit::UISwitch* m_slicerQuant = nullptr;
};

} // namespace zo::kesk
