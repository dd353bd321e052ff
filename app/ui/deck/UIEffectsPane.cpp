/*
 * Runs the effects panel of a deck: selectors that slide down to reveal effect lists, an XY pad
 * and a hold button. The pane claims the touches inside its clip rectangle, finds the child under
 * each finger and either forwards the events or, on a selector's handle, drags the selector. User
 * actions leave as messages; titles, selection and hold follow when the answers reach
 * handleEngineMessage(). The pane is also delegate and data source of the selectors' lists.
 * Positions have y growing upwards, so an open selector has a smaller y than a closed one.
 * Children are tracked by serial, with 0 for none.
 */
#include "UIEffectsPane.h"

#include <algorithm>
#include <cmath>

#include "DeckViewTypes.h"
#include "FindChild.h"
#include "UIEffectSelector.h"
#include "app/ui/browser_cell/UIMediaTableCell.h"
#include "app/ui/browser_cell/UIMediaTableRowInfo.h"
#include "core/effects/EffectNameTables.h"
#include "vekit/base/Device.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UIXYPad.h"

namespace zo::kesk {

// Runs during static initialisation, so that the item factory can create the pane by the name
// "uieffectspane".
const bool kUIEffectsPaneRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIEffectsPane> registrar("uieffectspane");
    return true;
}();

namespace {

using zo::vekit::boolParam;
using zo::vekit::floatParam;

constexpr const char* kLayoutFile = "EffectsPane.xml";
constexpr int kSelectorCount = 3;
constexpr int kEaseIn = 2;
constexpr int kEaseInOut = 3;
// The selectors sit 3 points past the pane's edges so their frames do not show.
constexpr float kSelectorOverlap = 3.0f;
// The first selector's list gets 3 points on the left instead of 2; the constructor sets it last.
constexpr float kListInset = 2.0f;
constexpr float kFirstListLeftInset = 3.0f;
// The hint bounce: how far the third selector dips on steps 1 and 3 (points).
constexpr float kHintDips[] = { 0.0f, -17.0f, 0.0f, -4.0f, 0.0f };
constexpr const char* kNoEffectTitle = "--";
constexpr const char* kNewSuffix = " (NEW)";

// Searches the effect table from the start and returns null for a type it does not hold, in which
// case handleSlotState() keeps the "--" title.
const EffectNameRow* effectRowWithType(int type)
{
    const EffectNameRow* rows = effectList();
    for (int i = 0; i < kEffectListCount; ++i) {
        if (rows[i].type == type) {
            return &rows[i];
        }
    }
    return nullptr;
}

} // namespace

// One list of effect types shared by all panes, created on first use. It is returned by reference
// because handleEffectMarkedUsed() removes entries from it. A type in it gets the " (NEW)" suffix
// in fillRow().
std::vector<int>& UIEffectsPane::newEffects()
{
    static std::vector<int> ids;
    return ids;
}

UIEffectsPane::UIEffectsPane()
{
    m_padOffset = zo::vekit::Device::instance().isPad() ? 1.0f : 0.0f;
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_xyPad = findLayoutChild<zo::vekit::UIXYPad>(this, "xypad", kLayoutFile, true);
    m_holdButton = findLayoutChild<zo::vekit::UIButton>(this, "hold", kLayoutFile, true);
    // The slot index is simply the order of the selectors among the children, so reordering them
    // in the layout renumbers the slots.
    for (zo::vekit::UIItem* child : getChildren()) {
        if (auto* selector = dynamic_cast<UIEffectSelector*>(child)) {
            selector->setSlotIndex(static_cast<int>(m_selectors.size()));
            selector->setTableDelegate(this);
            selector->setTableDataSource(this);
            selector->setListInsets(kListInset, kListInset);
            m_selectors.push_back(selector);
        }
    }
    // Logs the number of the first missing selector (2 when one was found) and carries on. Code
    // that needs the third one goes through thirdSelector(), which is then null.
    if (m_selectors.size() < kSelectorCount) {
        zo::logger::Logger::instance().logf(
            "%s lacks the child \"uifxselector\" number %zu\n", kLayoutFile, m_selectors.size() + 1);
    }
    markSelected(0);
    layout.applyLayout(this);
    // Taken after applyLayout(), so that the hint's resting place is the laid-out centre.
    if (UIEffectSelector* third = thirdSelector()) {
        m_hintHome = third->getCenter();
        third->showPullDownHint(true);
    }
    // Replaces the left inset the loop above gave to the first selector.
    if (!m_selectors.empty()) {
        m_selectors.front()->setListInsets(kFirstListLeftInset, kListInset);
    }
}

UIEffectsPane::~UIEffectsPane()
{
    // The selectors' lists call their data source, this pane, as they go:
    // delete them while the pane is still whole.
    m_selectors.clear();
    removeAllChildren();
}

UIEffectSelector* UIEffectsPane::thirdSelector() const
{
    return m_selectors.size() >= kSelectorCount ? m_selectors[kSelectorCount - 1] : nullptr;
}

// Slot numbers arrive in messages, so one outside the range gives null instead of reading past the
// vector.
UIEffectSelector* UIEffectsPane::selectorForSlot(int slot) const
{
    return slot >= 0 && slot < static_cast<int>(m_selectors.size()) ? m_selectors[static_cast<size_t>(slot)] : nullptr;
}

// Serial 0 marks a touch without a child and matches no selector.
UIEffectSelector* UIEffectsPane::selectorWithSerial(int serial) const
{
    for (UIEffectSelector* selector : m_selectors) {
        if (serial != 0 && selector->getSerial() == serial) {
            return selector;
        }
    }
    return nullptr;
}

// Goes through all the selectors, so marking one also clears the one marked before.
void UIEffectsPane::markSelected(int slot)
{
    m_selectedSlot = slot;
    for (UIEffectSelector* selector : m_selectors) {
        selector->setSelected(selector->slotIndex() == slot);
    }
}

float UIEffectsPane::openOriginY() const
{
    return getOrigin().y - kSelectorOverlap;
}

// Origin at which only the select button's strip reaches into the pane, the rest lying above it.
// With paneTop() at 300, a button 40 high and no pad offset, it is 300 - 40 - 3 = 257.
float UIEffectsPane::closedOriginY(const UIEffectSelector* selector) const
{
    return paneTop() - selector->selectButtonHeight() - kSelectorOverlap - m_padOffset;
}

void UIEffectsPane::layoutContents()
{
    for (UIEffectSelector* selector : m_selectors) {
        const float y = selector->isOpen() ? openOriginY() : closedOriginY(selector);
        zo::vekit::UIPoint centre;
        zo::vekit::Size<float> size;
        // A selector in mid-slide gets a new target instead of a new position; otherwise the slide
        // would end at the place computed before the layout changed. Targets are centres, so half
        // the height is added: y 257 and height 200 give 357. Only y changes, x stays that of the
        // running animation.
        if (selector->isPositionAnimating() && selector->getAnimationTarget(centre, size)) {
            selector->updateAnimationTarget(zo::vekit::UIPoint(centre.x, y + size.height * 0.5f), size);
        } else {
            selector->setOrigin(zo::vekit::UIPoint(selector->getOrigin().x, y));
        }
    }
}

// Here y is a centre, not an origin. For a pane at y 100 and 200 high, a button 40 high and no pad
// offset, it is 100 + 300 - 40 - 3 = 357; a selector as tall as the pane then has its origin at
// 257. The open flag drops at once, but the list stays visible during the slide until
// animationFinished() hides it.
void UIEffectsPane::closeSelector(UIEffectSelector* selector)
{
    const float y
        = getOrigin().y + 1.5f * getHeight() - selector->selectButtonHeight() - kSelectorOverlap - m_padOffset;
    selector->animateFrame(
        zo::vekit::UIPoint(selector->getCenter().x, y), selector->getSize(), kSelectorSlide, kEaseIn, false);
    selector->setOpen(false);
}

void UIEffectsPane::closeAllSelectors()
{
    for (UIEffectSelector* selector : m_selectors) {
        closeSelector(selector);
    }
}

void UIEffectsPane::updateLists()
{
    for (UIEffectSelector* selector : m_selectors) {
        selector->updateList();
    }
}

// Looks through the records of all fingers, since several may be on the pane at once.
bool UIEffectsPane::isXYPadTouched() const
{
    if (m_xyPad == nullptr) {
        return false;
    }
    const int pad = m_xyPad->getSerial();
    return std::any_of(
        m_touches.begin(), m_touches.end(), [pad](const auto& entry) { return entry.second.childSerial == pad; });
}

void UIEffectsPane::cancelAllTouches()
{
    // The records are moved out first, so the map is already empty when the children are told.
    // Anything they trigger sees no touch left, and changes to m_touches cannot disturb this loop.
    std::map<int, UIFXPaneTouch> open;
    open.swap(m_touches);
    for (const auto& [id, touch] : open) {
        if (zo::vekit::UIItem* child = touch.childSerial != 0 ? findDescendantBySerial(touch.childSerial) : nullptr) {
            child->touchCancelled(zo::vekit::UIPoint(touch.currentX, touch.currentY), id);
        }
    }
}

bool UIEffectsPane::containsPoint(const zo::vekit::UIPoint& p) const
{
    // The area below the hold button's lower edge does not count as part of the pane, even where
    // its frame covers it.
    if (m_holdButton != nullptr && p.y < m_holdButton->getOrigin().y) {
        return false;
    }
    return UIItem::containsPoint(p);
}

bool UIEffectsPane::hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit)
{
    const zo::vekit::UIRect& clip = getClipRect();
    // A clip rectangle without any size means that no part of the pane can be touched.
    if (clip.size.width == 0.0f && clip.size.height == 0.0f) {
        return false;
    }
    if (!containsPoint(p) || p.x < clip.origin.x || p.x > clip.origin.x + clip.size.width || p.y < clip.origin.y
        || p.y > clip.origin.y + clip.size.height) {
        return false;
    }
    // The children are not reported, so their touches come to the pane, and touchBegan() works out
    // which child was meant.
    hit = this;
    return true;
}

void UIEffectsPane::touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler)
{
    claimTouch(handler);
    UIFXPaneTouch touch(touchId, p.x, p.y, 0);
    touch.state = kOther;
    zo::vekit::UIItem* child = nullptr;
    // Uses the base hit test, because the pane's own would name the pane again. A selector is
    // found as itself when the finger is on its select button or visible hint, and that is what
    // makes the touch a possible drag.
    if (UIItem::hitTest(p, child) && child != nullptr && child != this) {
        touch.childSerial = child->getSerial();
        if (selectorWithSerial(touch.childSerial) != nullptr) {
            touch.state = kOnHandle;
        }
    }
    // Stored before the child hears of the touch, so that if the pad sends a message from its
    // touchBegan(), isXYPadTouched() already counts this finger.
    m_touches[touchId] = touch;
    if (zo::vekit::UIItem* target = touch.childSerial != 0 ? findDescendantBySerial(touch.childSerial) : nullptr) {
        target->touchBegan(p, touchId, nullptr);
    }
}

void UIEffectsPane::touchMoved(const zo::vekit::UIPoint& p, int touchId)
{
    auto found = m_touches.find(touchId);
    if (found == m_touches.end()) {
        return;
    }
    UIFXPaneTouch& touch = found->second;
    touch.currentX = p.x;
    touch.currentY = p.y;
    zo::vekit::UIItem* child = touch.childSerial != 0 ? findDescendantBySerial(touch.childSerial) : nullptr;
    // Decides once what a touch on a handle becomes. More than kDragSlop up or down makes it a
    // drag; more than that sideways makes it an ordinary touch and cancels the button press. The
    // sideways test comes second, so it wins when one move passes both limits. After the decision
    // this block is skipped, so a drag may wander sideways freely.
    if (touch.state == kOnHandle) {
        if (std::fabs(p.y - touch.startY) > kDragSlop) {
            touch.state = kDragging;
            if (child != nullptr) {
                child->touchMoved(p, touchId);
            }
        }
        if (std::fabs(p.x - touch.startX) > kDragSlop) {
            touch.state = kOther;
            if (child != nullptr) {
                child->touchCancelled(p, touchId);
            }
        }
    }
    UIEffectSelector* selector = selectorWithSerial(touch.childSerial);
    if (selector != nullptr && touch.state == kDragging) {
        // The selector's lower edge follows the finger but stays between the open and closed
        // places. With limits 97 and 257, a finger at 150 gives 150 and one at 300 gives 257. Half
        // the pane's height turns that edge into a centre, which assumes a selector as tall as the
        // pane: 150 becomes 250 for a height of 200.
        const float low = openOriginY();
        const float high = closedOriginY(selector);
        const float y = std::max(low, std::min(p.y, high));
        selector->setCenter(zo::vekit::UIPoint(selector->getCenter().x, y + getHeight() * 0.5f));
        touch.moved = true;
        // The first drag step already counts as open, so the list can be seen while it is pulled
        // down and a finishing animation does not hide it.
        if (!selector->isOpen()) {
            selector->setOpen(true);
            selector->setListHidden(false);
        }
    } else if (child != nullptr) {
        child->touchMoved(p, touchId);
        child->relayoutAnimated(0.0f, kEaseInOut);
    }
}

void UIEffectsPane::touchEnded(const zo::vekit::UIPoint& p, int touchId)
{
    auto found = m_touches.find(touchId);
    if (found == m_touches.end()) {
        return;
    }
    // A copy, because the child's touchEnded() can send messages whose handling may change
    // m_touches. For the same reason the record is erased by id at the end, not through the
    // iterator.
    const UIFXPaneTouch touch = found->second;
    UIEffectSelector* selector = selectorWithSerial(touch.childSerial);
    zo::vekit::UIItem* child = touch.childSerial != 0 ? findDescendantBySerial(touch.childSerial) : nullptr;
    if (selector != nullptr && touch.state == kDragging) {
        // The last position against the first decides: a finger that ended lower opens the
        // selector fully, one that ended higher or level closes it, however short the drag was.
        if (touch.currentY < touch.startY) {
            selector->animateFrame(
                zo::vekit::UIPoint(selector->getCenter().x, getOrigin().y + getHeight() * 0.5f - kSelectorOverlap),
                selector->getSize(), kSelectorSlide, kEaseIn, false);
            selector->setOpen(true);
        } else {
            closeSelector(selector);
        }
        // Cancelled, not ended, so that the drag does not count as a press of the select button.
        selector->cancelButtonTouches(p, touchId);
    } else if (child != nullptr) {
        child->touchEnded(p, touchId);
        child->relayoutAnimated(0.0f, kEaseInOut);
    }
    // A touch on the third selector's handle that did not drag it plays the bounce, which shows
    // that it can be pulled down. It needs the hint visible and the selector closed and at rest,
    // since its present centre becomes the home of the bounce.
    UIEffectSelector* third = thirdSelector();
    if (third != nullptr && selector == third && third->isPullDownHintShown() && !touch.moved && !third->isOpen()
        && !third->isPositionAnimating()) {
        m_hintHome = third->getCenter();
        m_hintStep = 1;
        runHintStep();
    }
    m_touches.erase(touchId);
}

void UIEffectsPane::touchCancelled(const zo::vekit::UIPoint& p, int touchId)
{
    // The toolkit took the touch away: the child forgets it and the record
    // goes, so the pane does not stay "touched" (and held open) for ever.
    auto found = m_touches.find(touchId);
    if (found == m_touches.end()) {
        return;
    }
    const int serial = found->second.childSerial;
    // Erased before the child is told, so whatever the child triggers finds the touch gone.
    m_touches.erase(found);
    if (zo::vekit::UIItem* child = serial != 0 ? findDescendantBySerial(serial) : nullptr) {
        child->touchCancelled(p, touchId);
    }
}

// Cancels the touches on a child that is going away. The records stay with serial 0, because the
// fingers are still down; their later events reach no child, and the end or cancel erases them.
void UIEffectsPane::childRemoved(int childSerial)
{
    for (auto& [id, touch] : m_touches) {
        if (touch.childSerial == childSerial) {
            if (zo::vekit::UIItem* child = findDescendantBySerial(childSerial)) {
                child->touchCancelled(zo::vekit::UIPoint(touch.currentX, touch.currentY), id);
            }
            touch.childSerial = 0;
        }
    }
}

// Starts one leg of the bounce; animationFinished() starts the next. Steps 1 to 4 move the centre
// to home - 17, home, home - 4 and home, so a home of 357 gives 340, 357, 353 and 357. Any other
// step, or a missing third selector, resets the bounce to idle.
void UIEffectsPane::runHintStep()
{
    UIEffectSelector* third = thirdSelector();
    if (third == nullptr || m_hintStep < 1 || m_hintStep > 4) {
        m_hintStep = 0;
        return;
    }
    // Needed on each step, because animationFinished() hides the list of a closed selector between
    // the legs.
    third->setListHidden(false);
    third->animateFrame(zo::vekit::UIPoint(m_hintHome.x, m_hintHome.y + kHintDips[m_hintStep]), third->getSize(),
        kHintStepDuration, kEaseInOut, false);
}

void UIEffectsPane::animationFinished(int childSerial)
{
    UIEffectSelector* selector = selectorWithSerial(childSerial);
    if (selector == nullptr) {
        return;
    }
    // Hiding waits for the end of the slide. This must come before the hint code below, which
    // shows the list again for the next leg.
    if (!selector->isOpen()) {
        selector->setListHidden(true);
    }
    if (selector == thirdSelector() && m_hintStep > 0) {
        // Counts 1, 2, 3, 4 and then back to 0, which leaves the list hidden and the bounce over.
        m_hintStep = m_hintStep < 4 ? m_hintStep + 1 : 0;
        if (m_hintStep > 0) {
            runHintStep();
        }
    }
}

// Each message carries the slot and one flag, so a change of two flags takes two calls.
void UIEffectsPane::sendSlotTouch(int slot, zo::vekit::UIParamKey<bool> key, bool value)
{
    zo::vekit::UIMessage message(kUIMsgFxSlotTouch);
    message.set(UIKey::kFxSlot, slot);
    message.set(key, value);
    sendMessage(message);
}

bool UIEffectsPane::handleMessage(const zo::vekit::UIMessage& message)
{
    if (message.getType() == kUIMsgXYPadChanged) {
        zo::vekit::UIMessage out(kUIMsgFxSlotTouch);
        out.set(UIKey::kFxSlot, m_selectedSlot);
        // A coordinate the pad did not send goes out as -1.
        out.set(UIKey::kXPos, floatParam(message, UIKey::kXPos, -1.0f));
        out.set(UIKey::kYPos, floatParam(message, UIKey::kYPos, -1.0f));
        // The pad's last message, on the lift, is its final update.
        bool final = false;
        // The message's own flag comes first, because during a lift touchEnded() still holds the
        // finger's record and isXYPadTouched() would answer true. Without the flag the records
        // decide.
        const bool fingerOn = readParam(message, UIKey::kFinalUpdate, final) ? !final : isXYPadTouched();
        out.set(UIKey::kEnable, fingerOn);
        sendMessage(out);
        return true;
    }
    if (message.getType() != kUIMsgButtonReleased) {
        return true;
    }
    int id = 0;
    int slot = 0;
    readParam(message, UIKey::kId, id);
    const bool hasSlot = readParam(message, UIKey::kFxSlot, slot);
    UIEffectSelector* selector = hasSlot ? selectorForSlot(slot) : nullptr;
    switch (id) {
    case UIEffectSelector::kSelectButtonId:
        // A release without a valid slot cannot be matched to a selector and is refused.
        if (selector == nullptr) {
            return false;
        }
        sendSlotTouch(slot, UIKey::kSelectFxSlot, true);
        return true;
    case UIEffectSelector::kLockButtonId:
        // Letting go of a held slot takes two messages, hold off and then deselect. The lock
        // button is hidden at once, without waiting for the engine's answer.
        if (selector != nullptr && selector->isLocked()) {
            sendSlotTouch(slot, UIKey::kHold, false);
            sendSlotTouch(slot, UIKey::kSelectFxSlot, false);
            selector->setLocked(false, false);
        }
        return true;
    case kHoldButtonId:
        // Asks for the opposite of what the button shows. The button itself changes when the
        // slot's state comes back in handleSlotState().
        sendSlotTouch(m_selectedSlot, UIKey::kHold, !(m_holdButton != nullptr && m_holdButton->isActive()));
        return true;
    // A release with any other id goes to the selected slot, with the select flag true only while
    // that slot is locked.
    default: {
        UIEffectSelector* selected = selectorForSlot(m_selectedSlot);
        sendSlotTouch(m_selectedSlot, UIKey::kSelectFxSlot, selected != nullptr && selected->isLocked());
        return true;
    }
    }
}

void UIEffectsPane::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    switch (message.getType()) {
    case kUIMsgFxSlotState:
        handleSlotState(message);
        break;
    case kUIMsgFxSlotLock:
        handleSlotLock(message);
        break;
    case kUIMsgControllerConnection: {
        bool chained = false;
        // Without this key the earlier setting stands. A change does not touch the locks already
        // shown; the next slot state applies it.
        if (readParam(message, UIKey::kControllerSupportsChainedFx, chained)) {
            m_chainedFx = chained;
        }
        break;
    }
    case kUIMsgEffectMarkedUsed:
        handleEffectMarkedUsed(message);
        break;
    case kUIMsgEffectsDiscoveryHint:
        if (UIEffectSelector* third = thirdSelector()) {
            third->showPullDownHint(boolParam(message, UIKey::kEnable, false));
        }
        break;
    default:
        break;
    }
}

void UIEffectsPane::handleSlotState(const zo::vekit::UIMessage& message)
{
    int slot = 0;
    readParam(message, UIKey::kFxSlot, slot);
    UIEffectSelector* target = selectorForSlot(slot);
    if (target == nullptr) {
        return;
    }
    // The placeholder stays when the message has no effect type or one the table lacks.
    zo::vekit::String title(kNoEffectTitle);
    int type = 0;
    if (readParam(message, UIKey::kFxType, type)) {
        if (const EffectNameRow* row = effectRowWithType(type)) {
            title = row->name;
        }
        auto& fresh = newEffects();
        // Only reports the use. The entry leaves the list when kUIMsgEffectMarkedUsed arrives, so
        // until then each state with this type reports it again.
        if (std::find(fresh.begin(), fresh.end(), type) != fresh.end()) {
            zo::vekit::UIMessage used(kUIMsgEffectUsed);
            used.set(UIKey::kFxType, type);
            sendMessage(used);
        }
    }
    target->setTitle(title);
    const bool enable = boolParam(message, UIKey::kEnable, true);
    const float x = floatParam(message, UIKey::kXPos, 0.0f);
    const float y = floatParam(message, UIKey::kYPos, 0.0f);
    const float xHardware = floatParam(message, UIKey::kHardwareXValue, 0.0f);
    const float yHardware = floatParam(message, UIKey::kHardwareYValue, 0.0f);
    const bool byHardware = boolParam(message, UIKey::kSetByHardware, false);
    const bool hold = boolParam(message, UIKey::kHold, false);
    const bool select = boolParam(message, UIKey::kSelectFxSlot, false);
    // Must come before the locks, which depend on which slot is selected.
    if (select) {
        markSelected(slot);
    }
    // With chained effects the other slots keep their locks and this one takes the hold flag. The
    // lock button shows only on slots that are not selected: with slot 1 held and slot 2 selected,
    // slot 1 shows it. Without chaining this slot is unlocked.
    if (m_chainedFx) {
        for (UIEffectSelector* selector : m_selectors) {
            const bool locked = selector->slotIndex() == slot ? hold : selector->isLocked();
            selector->setLocked(locked, locked && selector->slotIndex() != m_selectedSlot);
        }
    } else {
        target->setLocked(false, false);
    }
    // The hold button and the pad show the selected slot, so the state of another slot ends here.
    if (slot != m_selectedSlot) {
        return;
    }
    if (m_holdButton != nullptr) {
        m_holdButton->setActive(hold);
    }
    if (m_xyPad == nullptr) {
        return;
    }
    m_xyPad->setAlternateMode(hold);
    // The position is taken over only when the message selects the slot; other states leave the
    // pad's point where it is. The current visibility is read first, so that the second argument
    // is true only when the visibility changes.
    if (select) {
        float px = 0.0f;
        float py = 0.0f;
        bool visible = false;
        m_xyPad->getPosition(px, py, visible);
        m_xyPad->setPosition(enable, visible != enable, x, y);
    }
    m_xyPad->setActive(byHardware);
    if (byHardware) {
        m_xyPad->setHardwarePosition(true, xHardware, yHardware);
    }
}

void UIEffectsPane::handleSlotLock(const zo::vekit::UIMessage& message)
{
    int slot = 0;
    readParam(message, UIKey::kFxSlot, slot);
    if (UIEffectSelector* selector = selectorForSlot(slot)) {
        // A missing flag counts as unlocked. Here the lock button follows the lock even on the
        // selected slot, unlike in handleSlotState().
        const bool locked = boolParam(message, UIKey::kFxLocked, false);
        selector->setLocked(locked, locked);
    }
}

void UIEffectsPane::handleEffectMarkedUsed(const zo::vekit::UIMessage& message)
{
    int type = 0;
    if (!readParam(message, UIKey::kFxType, type)) {
        return;
    }
    auto& fresh = newEffects();
    // The entry must go before the lists reload, since fillRow() consults this list for the
    // suffix.
    fresh.erase(std::remove(fresh.begin(), fresh.end(), type), fresh.end());
    for (UIEffectSelector* selector : m_selectors) {
        selector->refreshList();
    }
}

int UIEffectsPane::numberOfRows(zo::vekit::UITable*)
{
    return kEffectListCount;
}

// Makes a new object per call and keeps no pointer to it. fillRow() relies on this type for the
// shade.
zo::vekit::UITableRowInfo* UIEffectsPane::rowInfo(zo::vekit::UITable*, int)
{
    auto* info = new UIMediaTableRowInfo();
    info->setCellType("MediaTCGroup");
    return info;
}

void UIEffectsPane::fillRow(zo::vekit::UITable*, int row, zo::vekit::UITableRowInfo* info)
{
    if (info == nullptr || row < 0 || row >= kEffectListCount) {
        return;
    }
    const EffectNameRow& entry = effectList()[row];
    info->title = entry.name;
    const auto& fresh = newEffects();
    if (std::find(fresh.begin(), fresh.end(), entry.type) != fresh.end()) {
        info->title = zo::vekit::String::format("%s%s", entry.name.c_str(), kNewSuffix);
    }
    // The row id is the effect type, not the row number; rowTapped() sends it on as the type.
    info->rowId = entry.type;
    // Odd rows take the other background; the delete controls stay as the table set them.
    const int32_t odd = (row & 1) != 0 ? 1 : 0;
    // Row 3 gets shade 1 and row 4 gets shade 0; row data of another class is left without one.
    if (auto* media = dynamic_cast<UIMediaTableRowInfo*>(info)) {
        media->shade = odd;
    }
}

// The table tells which selector, and so which slot, the choice is for; a table that belongs to no
// selector is ignored. The slot's title does not change here but when its new state arrives.
void UIEffectsPane::rowTapped(zo::vekit::UITable* table, const zo::vekit::UIPoint&, int rowId, int)
{
    for (UIEffectSelector* selector : m_selectors) {
        if (selector->ownsTable(table)) {
            zo::vekit::UIMessage chosen(kUIMsgFxTypeChosen);
            chosen.set(UIKey::kFxSlot, selector->slotIndex());
            chosen.set(UIKey::kFxType, rowId);
            sendMessage(chosen);
            closeSelector(selector);
            return;
        }
    }
}

zo::vekit::UITableCell* UIEffectsPane::createCell(zo::vekit::UITable*)
{
    return new UIMediaTableCell(UIMediaTableCell::kGroupRow);
}

} // namespace zo::kesk
