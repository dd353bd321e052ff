/*
 * Groups the layout's buttons into stacks by id, each pairing a full and a mini button, and lines
 * the shown stacks up from the right edge leftwards. showButton recomputes all positions in one
 * pass, and layoutContents reuses it. Both, like animationFinished, end by fitting the touch areas
 * to the stacks. Blinking is separate: stepBlink counts frames and changes only alpha.
 */
#include "UIDynamicButtonGroup.h"

#include <algorithm>

#include "DeckViewTypes.h"
#include "FindChild.h"
#include "UITouchMapper.h"
#include "vekit/ui/LoadOnce.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UILayoutParams.h"

namespace zo::kesk {

const bool kUIDynamicButtonGroupRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIDynamicButtonGroup> registrar("uidynamicbuttongroup");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "DynamicHeader.xml";
constexpr int kBlinkCycle = 60; // frames
constexpr int kBlinkOff = 30;
constexpr float kBlinkAlpha = 0.01f;
constexpr float kTouchMargin = 6.0f; // points either side of a button

// Loaded on first use and shared by all groups, so further groups instantiate from the same
// layout.
LoadOnce<Resource>& headerLayout()
{
    static LoadOnce<Resource> layout;
    return layout;
}

// Prefers the alpha written in the layout to the item's current one, because the constructor uses
// it to tell full buttons from mini ones.
float layoutAlphaOf(const zo::vekit::UIItem* item)
{
    const zo::vekit::UILayoutParams* params = item->getLayoutParams();
    return params != nullptr && params->hasAlpha() ? params->alpha : item->getAlpha();
}

} // namespace

UIDynamicButtonGroup::UIDynamicButtonGroup()
{
    headerLayout().get(kLayoutFile).instantiate(this);
    for (zo::vekit::UIItem* child : getChildren()) {
        auto* button = dynamic_cast<zo::vekit::UIButton*>(child);
        if (button == nullptr) {
            continue;
        }
        UIDynamicButtonStack* stack = stackWithId(button->getId());
        if (stack == nullptr) {
            m_stacks.push_back(std::make_unique<UIDynamicButtonStack>());
            stack = m_stacks.back().get();
        }
        const float alpha = layoutAlphaOf(button);
        // Alpha near 1 marks the full button and alpha near 0 the mini one; a value between 0.1
        // and 0.9 is assigned to neither role.
        if (alpha > 0.9f) {
            stack->setFullButton(button);
        } else if (alpha < 0.1f) {
            stack->setMiniButton(button);
        }
        button->setHidden(true);
    }
    // A second pass, because a touch map may precede its button among the children and needs the
    // finished stack to find its target.
    for (zo::vekit::UIItem* child : getChildren()) {
        if (auto* map = dynamic_cast<UITouchMapper*>(child)) {
            if (UIDynamicButtonStack* stack = stackWithId(map->getId())) {
                map->setTarget(stack->getButton());
            }
            m_touchMaps.push_back(map);
        }
    }
    m_background = findLayoutChild<zo::vekit::UIImage>(this, "background", kLayoutFile, true);
}

UIDynamicButtonStack* UIDynamicButtonGroup::stackWithId(int id) const
{
    for (const auto& stack : m_stacks) {
        if (stack->getId() == id) {
            return stack.get();
        }
    }
    return nullptr;
}

// a and b are distances from the right edge for the full and the mini row. If the edge were at 300
// and the gap 10, shown stacks with full widths 40 and 50 would start at 250 and 190. A stack that
// is not shown does not advance the distances, so it takes no room and gets a target alpha of 0.
void UIDynamicButtonGroup::showButton(const int& id, const bool& show, const bool& animate)
{
    const float right = getOrigin().x + getWidth();
    float a = kGap;
    float b = kGap;
    for (const auto& stack : m_stacks) {
        if (stack->getId() == id) {
            stack->setHidden(!show);
            stack->setShown(show);
        }
        const float endA = a + stack->getFullWidth();
        const float endB = b + stack->getMiniWidth();
        if (stack->isShown()) {
            a = endA + kGap;
            b = endB + kGap;
        }
        stack->moveTo(right - endA, right - endB, animate, stack->isShown() ? getAlpha() : 0.0f);
        stack->captureLayout();
    }
    updateTouchMaps();
}

void UIDynamicButtonGroup::setButtonActive(const int& id, const bool& active)
{
    for (const auto& stack : m_stacks) {
        if (stack->getId() == id) {
            stack->setActive(active);
        }
    }
}

void UIDynamicButtonGroup::setMiniFraction(const float& f)
{
    for (const auto& stack : m_stacks) {
        stack->setMiniFraction(f);
    }
}

// With no visible stack the result is the group's right edge.
zo::vekit::UIPoint UIDynamicButtonGroup::leftmostButtonPoint() const
{
    float x = getOrigin().x + getWidth();
    bool any = false;
    for (const auto& stack : m_stacks) {
        if (stack->isShown() && !stack->isHidden()) {
            x = any ? std::min(x, stack->getLeft()) : stack->getLeft();
            any = true;
        }
    }
    return zo::vekit::UIPoint(x, getOrigin().y);
}

// An id of 0 leaves that slot unused; with both at 0 stepBlink does nothing.
void UIDynamicButtonGroup::setBlinkIds(int first, int second)
{
    m_blinkId1 = first;
    m_blinkId2 = second;
}

void UIDynamicButtonGroup::stepBlink()
{
    if (m_blinkId1 == 0 && m_blinkId2 == 0) {
        return;
    }
    // The counter runs 0..59 and acts at two points only: at 30 the stacks dim to 0.01, at 0 they
    // return to the group's alpha, so each phase lasts 30 frames.
    m_blinkCounter = (m_blinkCounter + 1) % kBlinkCycle;
    if (m_blinkCounter != kBlinkOff && m_blinkCounter != 0) {
        return;
    }
    const float alpha = m_blinkCounter == kBlinkOff ? kBlinkAlpha : getAlpha();
    for (const auto& stack : m_stacks) {
        const int id = stack->getId();
        if (id != 0 && (id == m_blinkId1 || id == m_blinkId2)) {
            stack->setAlpha(alpha);
        }
    }
}

void UIDynamicButtonGroup::layoutContents()
{
    // Id 0 means no button here, as in stepBlink, so this call changes no shown flag and only
    // recomputes the positions, without animation.
    showButton(0, false, false);
    for (const auto& stack : m_stacks) {
        stack->captureLayout();
    }
    updateTouchMaps();
}

void UIDynamicButtonGroup::animationFinished(int childSerial)
{
    for (const auto& stack : m_stacks) {
        if (stack->getSerial() == childSerial) {
            // Once a stack's animation ends, its hidden flag is settled from whether it is meant
            // to be shown.
            stack->setHidden(!stack->isShown());
        }
    }
    updateTouchMaps();
}

void UIDynamicButtonGroup::updateTouchMaps()
{
    const zo::vekit::UIPoint origin = getOrigin();
    for (UITouchMapper* map : m_touchMaps) {
        const UIDynamicButtonStack* stack = stackWithId(map->getId());
        if (stack == nullptr || map->getId() == 0) {
            continue;
        }
        // The area starts 6 points left of the stack and ends 6 past its full width, so a width of
        // 40 gives 52. The full width is used even when the mini button is showing.
        map->setOriginAndSize(zo::vekit::UIPoint(stack->getLeft() - kTouchMargin, origin.y),
            zo::vekit::Size<float>(stack->getFullWidth() + 2 * kTouchMargin, getHeight()));
        map->setHidden(stack->isHidden());
    }
}

} // namespace zo::kesk
