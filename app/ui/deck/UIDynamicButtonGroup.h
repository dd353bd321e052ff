#pragma once

#include <memory>
#include <vector>

#include "UIDynamicButtonStack.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIImage;
} // namespace zo::vekit

namespace zo::kesk {

class UITouchMapper;

// The deck header: state buttons (cue, sync, FX hold, keylock) that appear
// and disappear with the deck's state, the shown ones packed 12 points apart
// against the right edge. Each button is a full/mini pair that phones blend
// as the deck changes height. Touch maps with a button's id widen its touch
// area. The buttons' own messages go to the deck unchanged.
class UIDynamicButtonGroup : public zo::vekit::UIItem {
public:
    static constexpr float kGap = 12.0f; // points between shown stacks

    UIDynamicButtonGroup();
    ~UIDynamicButtonGroup() override = default;

    void layoutContents() override;
    void animationFinished(int childSerial) override;

    // Id 0 (or any id no stack has) only relays the row.
    void showButton(const int& id, const bool& show, const bool& animate);
    void setButtonActive(const int& id, const bool& active);
    void setMiniFraction(const float& f);
    // x: the left edge of the leftmost shown stack, or the header's right
    // edge; y: the header's bottom.
    zo::vekit::UIPoint leftmostButtonPoint() const;
    // Once per frame: blinks the stacks named by the blink ids.
    void stepBlink();
    void setBlinkIds(int first, int second);

    UIDynamicButtonStack* stackWithId(int id) const;
    std::size_t stackCount() const { return m_stacks.size(); }
    const std::vector<UITouchMapper*>& touchMaps() const { return m_touchMaps; }

private:
    void updateTouchMaps();

    std::vector<std::unique_ptr<UIDynamicButtonStack>> m_stacks; // layout order
    std::vector<UITouchMapper*> m_touchMaps; // children, not owned
    zo::vekit::UIImage* m_background = nullptr;
    int m_blinkCounter = 0;
    int m_blinkId1 = 0;
    int m_blinkId2 = 0;
};

} // namespace zo::kesk
