#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UISlider;
class UISwitch;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// The automatic-mode page: automatic mode on or off, its mix length in
// seconds (90 to 420), the touch markers switch and the free storage. A
// slider drag updates the length label continuously and reports the length
// once, as `kUIMsgCruiseSetting` {"seconds"}, when the drag ends. While the
// mode is on with nothing queued, a line under its switch says so.
class UIPrefsCruise : public zo::vekit::UIItem {
public:
    static constexpr float kMinSeconds = 90.0f;
    static constexpr float kMaxSeconds = 420.0f;

    UIPrefsCruise();
    ~UIPrefsCruise() override = default;

    bool handleMessage(const zo::vekit::UIMessage& message) override;
    void handleEngineMessage(const zo::vekit::UIMessage& message);

    zo::vekit::UISwitch* cruiseSwitch() const { return m_cruiseSwitch; }
    zo::vekit::UISlider* cruiseSlider() const { return m_cruiseSlider; }
    zo::vekit::UITextLabel* cruiseDelay() const { return m_cruiseDelay; }
    zo::vekit::UISwitch* touchSwitch() const { return m_touchSwitch; }
    zo::vekit::UITextLabel* memoryLeft() const { return m_memoryLeft; }
    zo::vekit::UITextLabel* emptyQueueHint() const { return m_emptyQueueHint; }

private:
    zo::vekit::UISwitch* m_cruiseSwitch = nullptr;
    zo::vekit::UISlider* m_cruiseSlider = nullptr;
    zo::vekit::UITextLabel* m_cruiseDelay = nullptr;
    zo::vekit::UISwitch* m_touchSwitch = nullptr;
    zo::vekit::UITextLabel* m_memoryLeft = nullptr;
    zo::vekit::UITextLabel* m_emptyQueueHint = nullptr;
};

} // namespace zo::kesk
