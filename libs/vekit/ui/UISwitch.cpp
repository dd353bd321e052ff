/*
 * Draws a two-state switch from four pictures and turns touches into requests for a new state.
 * While a finger is down it moves only the knob; touchEnded sends the wanted state in a message
 * and leaves m_on as it is. layoutContents rests the knob at the end that m_on selects, but only
 * while m_touchId is 0, so a layout during a drag does not pull it from the finger.
 */
#include "vekit/ui/UISwitch.h"

#include <algorithm>

#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIAnimation.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIItemParts.h"
#include "vekit/ui/UIResourceItem.h"

namespace zo::vekit {

extern const bool kUISwitchRegistered = true;

namespace {

UIItemRegistrar<UISwitch> s_registrar("uiswitch");

void nameImage(UIImage* image, const String& name)
{
    if (!name.isEmpty()) {
        image->setImage(name, true);
    }
}

// Moves the image to its place, re-targeting a running slide instead of jumping.
void placeOrRetarget(UIImage* image, const UIPoint& center, const Size<float>& size)
{
    if (image->isPositionAnimating()) {
        image->updateAnimationTarget(center, size);
    } else {
        image->setCenterAndSize(center, size);
    }
}

} // namespace

UISwitch::UISwitch()
    : m_offImage(addPart<UIImage>(this))
    , m_onImage(addPart<UIImage>(this))
    , m_knob(addPart<UIImage>(this))
    , m_knobOn(addPart<UIImage>(this))
{
    // Matches the initial m_on of false; setOn swaps the two knobs later.
    m_knobOn->setHidden(true);
}

void UISwitch::configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap>)
{
    nameImage(m_offImage, item.images[0]);
    nameImage(m_onImage, item.images[1]);
    nameImage(m_knob, item.images[4]);
    nameImage(m_knobOn, item.images[5]);
    if (item.markerWidth > 0 || item.markerHeight > 0) {
        m_knobSize = Size<float>(item.markerWidth, item.markerHeight);
    }
    layoutContents();
}

void UISwitch::setOn(bool on, bool animated)
{
    m_on = on;
    // Starts a slide that goes nowhere yet, so that placeOrRetarget, called from layoutContents
    // below, finds a running animation and gives it the new end instead of jumping.
    if (animated) {
        for (UIImage* image : { m_knob, m_knobOn }) {
            image->animateFrame(image->getCenter(), image->getSize(), kSlideDuration, UIAnimation::kEaseInOut, false);
        }
    }
    // Without a picture for the "on" knob, the ordinary knob stays visible in both states.
    if (m_knobOn->hasImage()) {
        m_knob->setHidden(on);
        m_knobOn->setHidden(!on);
    }
    layoutContents();
}

void UISwitch::layoutContents()
{
    if (!m_knobOn) {
        return;
    }
    const UIPoint center = getCenter();
    m_trackSize = getSize();
    m_offImage->setCenterAndSize(center, m_trackSize);
    m_onImage->setCenterAndSize(center, m_trackSize);
    if (m_touchId == 0) {
        // With a track 50 wide and a knob 20 wide, half is 15: around a centre x of 100 the knob
        // rests at 115 when on and 85 when off.
        const float half = travel() / 2;
        const UIPoint rest(center.x + (m_on ? half : -half), center.y);
        placeOrRetarget(m_knob, rest, m_knobSize);
        placeOrRetarget(m_knobOn, rest, m_knobSize);
    }
    clipOnImage();
}

void UISwitch::clipOnImage()
{
    // The "on" colour grows with the knob; an unchanged clip is not set
    // again, which would mark cached drawing dirty every frame.
    const UIPoint origin = getOrigin();
    const UIRect clip(origin.x, origin.y, m_knob->getCenter().x - origin.x, m_trackSize.height);
    if (clip != m_onImage->getClipRect()) {
        m_onImage->setClipRect(clip);
    }
}

void UISwitch::draw(const UIRect& clip)
{
    clipOnImage();
    UIItem::draw(clip);
}

void UISwitch::moveKnob(const UIPoint& point)
{
    m_knob->setCenter(point);
    m_knobOn->setCenter(point);
}

void UISwitch::touchBegan(const UIPoint&, int touchId, UIItem** handler)
{
    claimTouch(handler);
    m_dragged = false;
    m_touchId = touchId;
}

void UISwitch::touchMoved(const UIPoint& p, int touchId)
{
    if (m_touchId == 0 || touchId != m_touchId) {
        return;
    }
    const float cx = getCenter().x;
    // A knob wider than the track gives a negative travel; std::clamp needs its lower bound not
    // above the upper one.
    const float half = std::max(travel() / 2, 0.0f);
    const float x = std::clamp(p.x, cx - half, cx + half);
    moveKnob(UIPoint(x, m_knob->getCenter().y));
    // Stays set once the knob has crossed the middle, even if the finger then goes back.
    if ((m_on && x < cx) || (!m_on && x > cx)) {
        m_dragged = true;
    }
    layoutContents();
}

void UISwitch::touchEnded(const UIPoint& p, int touchId)
{
    if (m_touchId == 0 || touchId != m_touchId) {
        return;
    }
    // A drag asks for the side where the finger lifts; a tap, or a drag that never crossed the
    // middle, asks for the opposite state.
    const bool requested = m_dragged ? p.x > getCenter().x : !m_on;
    UIMessage message(kUIMsgSwitchChanged);
    message.set(UIKey::kEnable, requested);
    message.set(UIKey::kId, getId());
    message.set(UIKey::kSerial, getSerial());
    sendMessage(message);
    m_touchId = 0;
}

void UISwitch::touchCancelled(const UIPoint&, int touchId)
{
    if (m_touchId == 0 || touchId != m_touchId) {
        return;
    }
    // Cleared before the layout, which otherwise would leave the knob where the finger had it.
    m_touchId = 0;
    layoutContents();
}

} // namespace zo::vekit
