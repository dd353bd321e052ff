#pragma once

#include <vector>

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// A deck's small developer pad: the waveform zoom readout, position- and
// play-quantise rows and switches for jump-back, touch debugging, the
// slicer and two-finger gestures. The buttons send the toolkit's button
// messages; the deck answers them.
class UIOptionsPad : public zo::vekit::UIItem {
public:
    static constexpr int kDebugTouchId = 2051;
    static constexpr int kSlicerId = 2052;
    static constexpr int kTwoFingerId = 2053;

    UIOptionsPad();
    ~UIOptionsPad() override = default;

    // Each position-quantise button is active exactly when its tag (steps
    // per bar) equals tag.
    void setPositionQuantize(int tag);
    void setZoomText(float zoom);

    zo::vekit::UIButton* jumpBackSwitch() const { return m_jumpBack; }
    zo::vekit::UIButton* debugTouchSwitch() const { return m_debugTouch; }
    zo::vekit::UIButton* slicerSwitch() const { return m_slicer; }
    zo::vekit::UIButton* twoFingerSwitch() const { return m_twoFinger; }
    zo::vekit::UITextLabel* zoomReadout() const { return m_zoom; }
    const std::vector<zo::vekit::UIButton*>& positionQuantizeButtons() const { return m_positionQuantize; }
    const std::vector<zo::vekit::UIButton*>& playQuantizeButtons() const { return m_playQuantize; }

private:
    zo::vekit::UIButton* m_jumpBack = nullptr;
    zo::vekit::UIButton* m_debugTouch = nullptr;
    zo::vekit::UIButton* m_slicer = nullptr;
    zo::vekit::UIButton* m_twoFinger = nullptr;
    zo::vekit::UITextLabel* m_zoom = nullptr;
    // Children of the pad, in index order; those the layout lacks are left out.
    std::vector<zo::vekit::UIButton*> m_positionQuantize;
    std::vector<zo::vekit::UIButton*> m_playQuantize;
};

} // namespace zo::kesk
