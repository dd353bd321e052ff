/*
 * Shows either the EQ and volume faders or the filter's XY pad, and turns their movements into
 * effect-slot messages. The pane takes each touch itself, records it and passes it to the child
 * under the finger; slider and pad messages come back through handleMessage and leave as
 * kUIMsgFxSlotTouch. State comes in the other way through handleEngineMessage, which sets faders,
 * pad and hold buttons. The EQ button's active flag is the mode, and the open touches decide
 * whether the pad's filter is sent as enabled.
 */
#include "UIEQPane.h"

#include "DeckViewTypes.h"
#include "FindChild.h"
#include "UIEQFader.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UIXYPad.h"

namespace zo::kesk {

const bool kUIEQPaneRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIEQPane> registrar("uieqpane");
    return true;
}();

namespace {

using zo::vekit::boolParam;
using zo::vekit::floatParam;

constexpr const char* kLayoutFile = "EQPane.xml";
constexpr int kEqSlot = 3;
constexpr int kFilterSlot = 4;
constexpr int kEqEffectType = 18;
constexpr float kFriction = 1.4f; // momentum speed divisor per frame
constexpr float kHandleHitSize = 42.0f;
constexpr float kRelativeDragFactor = 0.25f;
constexpr float kVolumeDefault = 0.8f;
constexpr float kEqDefault = 0.5f;
constexpr int kDetentBelowOnly = 0;
constexpr int kDetentBothSides = 2;
// Which key of 54 each EQ fader's value travels in: bass, mid, treble.
constexpr zo::vekit::UIParamKey<float> kEqKeys[] = { UIKey::kXPos, UIKey::kZValue, UIKey::kYPos };
constexpr const char* kEqNames[] = { "bass2", "mid2", "treble2" };

// The layout call comes last because the detent tick and the bar depend on the range, default
// value, detent flag and deviation look set before it.
void setUpFader(UIEQFader* fader, float defaultValue, int detentSides, bool deviation)
{
    if (fader == nullptr) {
        return;
    }
    fader->setFaderRange(0.0f, 1.0f);
    fader->m_momentum = true;
    fader->m_friction = kFriction;
    fader->m_flickAfterSnap = true;
    fader->m_handOver = true;
    fader->setRelativeDrag(true, kRelativeDragFactor);
    fader->setHandleHitSize(kHandleHitSize);
    fader->m_detentEnabled = true;
    fader->m_defaultValue = defaultValue;
    fader->m_detentSides = detentSides;
    fader->setDeviationIndicator(deviation);
    fader->layoutContents();
}

void hide(zo::vekit::UIItem* item, bool hidden)
{
    if (item != nullptr) {
        item->setHidden(hidden);
    }
}

bool isActive(const zo::vekit::UIButton* button)
{
    return button != nullptr && button->isActive();
}

} // namespace

UIEQPane::UIEQPane()
{
    {
        Resource layout(kLayoutFile);
        layout.instantiate(this);
    }
    // Any of these children may be null, so the code checks each one before using it.
    m_eqButton = findLayoutChild<zo::vekit::UIButton>(this, "eqbtn", kLayoutFile, true);
    m_filterButton = findLayoutChild<zo::vekit::UIButton>(this, "filterbtn", kLayoutFile, true);
    m_filterHold = findLayoutChild<zo::vekit::UIButton>(this, "filterhold", kLayoutFile, true);
    m_filterHoldAux = findLayoutChild<zo::vekit::UIButton>(this, "filterholdaux", kLayoutFile, true);
    // Bass, mid and treble keep the same order here, in kEqNames and in kEqKeys, so one index
    // serves them all.
    for (size_t i = 0; i < m_eqFaders.size(); ++i) {
        m_eqFaders[i] = findLayoutChild<UIEQFader>(this, kEqNames[i], kLayoutFile, true);
    }
    m_volume = findLayoutChild<UIEQFader>(this, "volume", kLayoutFile, true);
    m_xyPad = findLayoutChild<zo::vekit::UIXYPad>(this, "xypad", kLayoutFile, true);
    m_eqBackground = findLayoutChild<zo::vekit::UIStretchImage>(this, "background_eql", kLayoutFile, true);
    m_filterBackground = findLayoutChild<zo::vekit::UIStretchImage>(this, "background_filter", kLayoutFile, true);

    // With these defaults the volume's thick tick is number 8 and its bar grows from the bottom;
    // the EQ faders have theirs at number 5 and the bar grows from there towards the handle.
    setUpFader(m_volume, kVolumeDefault, kDetentBelowOnly, false);
    for (UIEQFader* fader : m_eqFaders) {
        setUpFader(fader, kEqDefault, kDetentBothSides, true);
    }
    hide(m_xyPad, true);
    hide(m_filterBackground, true);
    if (m_xyPad != nullptr) {
        m_xyPad->setLabels("Cutoff", "Resonance");
    }
    if (m_eqButton != nullptr) {
        m_eqButton->setActive(true);
    }
    hide(m_filterHoldAux, true);
    hide(m_filterHold, true);
}

// There is no separate mode field. Without an EQ button this is false, which means filter mode.
bool UIEQPane::isEqMode() const
{
    return isActive(m_eqButton);
}

void UIEQPane::layoutContents()
{
    if (m_xyPad != nullptr) {
        m_xyPad->setClipRect(zo::vekit::UIRect(getOrigin(), getSize()));
    }
}

// Advances each fader's momentum by one step. kFriction divides the speed per frame, so this
// belongs in the frame loop, once per frame; extra calls would end a flick sooner.
void UIEQPane::stepFaderInertia()
{
    if (m_volume != nullptr) {
        m_volume->updateMomentum();
    }
    for (UIEQFader* fader : m_eqFaders) {
        if (fader != nullptr) {
            fader->updateMomentum();
        }
    }
}

// Finds the child by serial at each use instead of keeping a pointer, so a child removed during a
// touch can't leave a dangling one. Serial 0 marks a touch that began on no child.
zo::vekit::UIItem* UIEQPane::childOf(const Touch& touch)
{
    return touch.childSerial != 0 ? findDescendantBySerial(touch.childSerial) : nullptr;
}

void UIEQPane::cancelAllTouches()
{
    std::map<int, Touch> open;
    // Emptying the map first means the pane holds no open touches while the children react, and a
    // call back into the pane can't disturb the loop, which runs over the local copy.
    open.swap(m_touches);
    for (const auto& [id, touch] : open) {
        if (zo::vekit::UIItem* child = childOf(touch)) {
            child->touchCancelled(touch.point, id);
        }
    }
}

// Reports the pane itself rather than the child under the finger, so that touches arrive at
// touchBegan and are recorded there. A clip rectangle with neither width nor height takes no
// touches.
bool UIEQPane::hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit)
{
    const zo::vekit::UIRect& clip = getClipRect();
    if (clip.size.width == 0.0f && clip.size.height == 0.0f) {
        return false;
    }
    // Only where the pane shows: the rest of the deck keeps its touches.
    if (!containsPoint(p) || p.x < clip.origin.x || p.x > clip.origin.x + clip.size.width || p.y < clip.origin.y
        || p.y > clip.origin.y + clip.size.height) {
        return false;
    }
    hit = this;
    return true;
}

void UIEQPane::touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler)
{
    claimTouch(handler);
    Touch touch { p, 0 };
    zo::vekit::UIItem* child = nullptr;
    // Calls the base version, since the pane's own hitTest would name the pane again. A hit on no
    // child is still recorded, with serial 0, and counts as an open touch.
    if (UIItem::hitTest(p, child) && child != nullptr && child != this) {
        touch.childSerial = child->getSerial();
    }
    // Recorded before the child hears of it, so that a pad message sent from the child's
    // touchBegan already finds the pane touched and goes out enabled.
    m_touches[touchId] = touch;
    if (zo::vekit::UIItem* target = childOf(touch)) {
        target->touchBegan(p, touchId, nullptr);
    }
}

void UIEQPane::touchMoved(const zo::vekit::UIPoint& p, int touchId)
{
    auto found = m_touches.find(touchId);
    if (found == m_touches.end()) {
        return;
    }
    // Kept current because cancelAllTouches hands this point to the child.
    found->second.point = p;
    if (zo::vekit::UIItem* child = childOf(found->second)) {
        child->touchMoved(p, touchId);
    }
}

void UIEQPane::touchEnded(const zo::vekit::UIPoint& p, int touchId)
{
    auto found = m_touches.find(touchId);
    if (found == m_touches.end()) {
        return;
    }
    // Copied because erasing invalidates the iterator. The erase comes before the child's
    // touchEnded, so a pad message sent from there after the last finger lifts goes out with
    // enable false.
    const Touch touch = found->second;
    m_touches.erase(found);
    if (zo::vekit::UIItem* child = childOf(touch)) {
        child->touchEnded(p, touchId);
    }
}

void UIEQPane::touchCancelled(const zo::vekit::UIPoint& p, int touchId)
{
    // The toolkit took the touch away: the child forgets it and the record
    // goes, so the pane is no longer "touched" and can close.
    auto found = m_touches.find(touchId);
    if (found == m_touches.end()) {
        return;
    }
    const Touch touch = found->second;
    m_touches.erase(found);
    if (zo::vekit::UIItem* child = childOf(touch)) {
        child->touchCancelled(p, touchId);
    }
}

// Changes what is shown and sends no slot message itself, so a held filter stays held when the
// user goes back to the EQ. The auxiliary hold button appears in just that case, giving a way to
// release the filter without leaving EQ mode.
void UIEQPane::setEqMode(bool eq)
{
    if (m_eqButton != nullptr) {
        m_eqButton->setActive(eq);
    }
    if (m_filterButton != nullptr) {
        m_filterButton->setActive(!eq);
    }
    hide(m_filterHoldAux, !(isActive(m_filterHold) && eq));
    hide(m_filterHold, eq);
    hide(m_xyPad, eq);
    hide(m_filterBackground, eq);
    hide(m_eqBackground, !eq);
    hide(m_volume, !eq);
    for (UIEQFader* fader : m_eqFaders) {
        hide(fader, !eq);
    }
}

bool UIEQPane::handleMessage(const zo::vekit::UIMessage& message)
{
    switch (message.getType()) {
    case kUIMsgButtonReleased: {
        int serial = 0;
        // Stays 0 if the message has no serial, and the tests below let 0 match no button.
        readParam(message, UIKey::kSerial, serial);
        if (serial != 0
            && ((m_eqButton != nullptr && serial == m_eqButton->getSerial())
                || (m_filterButton != nullptr && serial == m_filterButton->getSerial()))) {
            setEqMode(m_eqButton != nullptr && serial == m_eqButton->getSerial());
            return true;
        }
        if (serial != 0
            && ((m_filterHold != nullptr && serial == m_filterHold->getSerial())
                || (m_filterHoldAux != nullptr && serial == m_filterHoldAux->getSerial()))) {
            // Either hold button reverses the main one's flag. Neither button is changed here:
            // handleSlotState sets both when the slot's state arrives.
            const bool hold = !isActive(m_filterHold);
            zo::vekit::UIMessage out(kUIMsgFxSlotTouch);
            out.set(UIKey::kFxSlot, kFilterSlot);
            out.set(UIKey::kHold, hold);
            sendMessage(out);
            ::Analytics::logEvent("Lock Filter", "hold", hold ? "true" : "false", false);
        }
        return false;
    }
    case kUIMsgSliderChanged:
        handleFader(message);
        return true;
    case kUIMsgXYPadChanged:
        handlePad(message);
        return true;
    default:
        return false;
    }
}

// Sends the moved fader's value alone, under its own key, with enable true during the drag and
// false on the final update. Only the volume also carries the final flag. An id outside both
// groups still sends the slot and enable, without a value.
void UIEQPane::handleFader(const zo::vekit::UIMessage& message)
{
    int id = 0;
    readParam(message, UIKey::kId, id);
    const float value = floatParam(message, UIKey::kFloatValue, 0.0f);
    const bool final = boolParam(message, UIKey::kFinalUpdate, false);
    zo::vekit::UIMessage out(kUIMsgFxSlotTouch);
    out.set(UIKey::kFxSlot, kEqSlot);
    if (id >= kBassId && id <= kTrebleId) {
        // Needs the three ids to be consecutive, in the order of kEqKeys.
        out.set(kEqKeys[id - kBassId], value);
    } else if (id == kVolumeId) {
        out.set(UIKey::kVolume, value);
        out.set(UIKey::kFinalUpdate, final);
    }
    out.set(UIKey::kEnable, !final);
    sendMessage(out);
    if (final && id >= kBassId && id <= kTrebleId) {
        ::Analytics::logEvent("Use EQ Slider", false);
    } else if (final && id == kVolumeId) {
        ::Analytics::logEvent("Use Track Volume", false);
    }
}

// Enable follows the pane's open touches, not the message, so a pad update that arrives after the
// last touch has gone is sent as off. Hold is sent along so that a held filter remains held.
void UIEQPane::handlePad(const zo::vekit::UIMessage& message)
{
    zo::vekit::UIMessage out(kUIMsgFxSlotTouch);
    out.set(UIKey::kFxSlot, kFilterSlot);
    out.set(UIKey::kXPos, floatParam(message, UIKey::kXPos, 0.0f));
    out.set(UIKey::kYPos, floatParam(message, UIKey::kYPos, 0.0f));
    out.set(UIKey::kEnable, isTouched());
    out.set(UIKey::kHold, isActive(m_filterHold));
    sendMessage(out);
}

// Clears both enable and hold. The pad's position goes along if it is visible; otherwise 0, 0 is
// sent.
void UIEQPane::sendFilterOff()
{
    float x = 0.0f;
    float y = 0.0f;
    bool visible = false;
    if (m_xyPad != nullptr) {
        m_xyPad->getPosition(x, y, visible);
    }
    zo::vekit::UIMessage out(kUIMsgFxSlotTouch);
    out.set(UIKey::kFxSlot, kFilterSlot);
    out.set(UIKey::kXPos, visible ? x : 0.0f);
    out.set(UIKey::kYPos, visible ? y : 0.0f);
    out.set(UIKey::kEnable, false);
    out.set(UIKey::kHold, false);
    sendMessage(out);
}

void UIEQPane::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    switch (message.getType()) {
    case kUIMsgFxSnapshotState:
        sendFilterOff();
        break;
    case kUIMsgSliderInertia: {
        // A message without the key switches momentum on.
        const bool on = boolParam(message, UIKey::kEnable, true);
        if (m_volume != nullptr) {
            m_volume->m_momentum = on;
        }
        for (UIEQFader* fader : m_eqFaders) {
            if (fader != nullptr) {
                fader->m_momentum = on;
            }
        }
        break;
    }
    case kUIMsgControllerConnection: {
        bool connected = true;
        // Only an explicit false counts as a disconnect; without the key the pad is left alone.
        // Its position is read and written back, so it keeps its place.
        if (readParam(message, UIKey::kControllerConnection, connected) && !connected && m_xyPad != nullptr) {
            m_xyPad->setActive(false);
            float x = 0.0f;
            float y = 0.0f;
            bool visible = false;
            m_xyPad->getPosition(x, y, visible);
            m_xyPad->setPosition(false, true, x, y);
        }
        break;
    }
    case kUIMsgFxSlotState:
        handleSlotState(message);
        break;
    default:
        break;
    }
}

// Brings the controls in line with a reported slot state. Slots other than the EQ's and the
// filter's are ignored, as is a message without a slot, since -1 matches neither.
void UIEQPane::handleSlotState(const zo::vekit::UIMessage& message)
{
    int slot = -1;
    readParam(message, UIKey::kFxSlot, slot);
    if (slot == kEqSlot) {
        int type = 0;
        // Another effect type in this slot would use the same keys for other values, so its state
        // must not reach the faders.
        if (!readParam(message, UIKey::kFxType, type) || type != kEqEffectType) {
            return;
        }
        float volume = 0.0f;
        // A missing volume leaves the fader where it is, while a missing EQ value below sets its
        // fader to the middle, 0.5.
        if (m_volume != nullptr && readParam(message, UIKey::kVolume, volume)) {
            m_volume->setValue(volume);
        }
        for (size_t i = 0; i < m_eqFaders.size(); ++i) {
            if (m_eqFaders[i] != nullptr) {
                m_eqFaders[i]->setValue(floatParam(message, kEqKeys[i], kEqDefault));
            }
        }
        return;
    }
    if (slot != kFilterSlot) {
        return;
    }
    const bool enable = boolParam(message, UIKey::kEnable, true);
    const float x = floatParam(message, UIKey::kXPos, 0.0f);
    const float y = floatParam(message, UIKey::kYPos, 0.0f);
    const float xHardware = floatParam(message, UIKey::kHardwareXValue, 0.0f);
    const float yHardware = floatParam(message, UIKey::kHardwareYValue, 0.0f);
    const bool hold = boolParam(message, UIKey::kHold, false);
    const bool byHardware = boolParam(message, UIKey::kSetByHardware, false);
    if (m_filterHold != nullptr) {
        m_filterHold->setActive(hold);
    }
    if (m_xyPad != nullptr) {
        m_xyPad->setAlternateMode(hold);
        m_xyPad->setPosition(enable, false, x, y);
    }
    if (m_filterHoldAux != nullptr) {
        m_filterHoldAux->setActive(hold);
        // The same rule as in setEqMode, applied again because hold can change while the mode
        // stays the same. Both places must agree.
        m_filterHoldAux->setHidden(!(hold && isEqMode()));
    }
    if (m_xyPad != nullptr) {
        m_xyPad->setActive(byHardware);
        // The hardware position is passed on only when the state was set by hardware; otherwise
        // the pad is just marked inactive.
        if (byHardware) {
            m_xyPad->setHardwarePosition(true, xHardware, yHardware);
        }
    }
}

} // namespace zo::kesk
