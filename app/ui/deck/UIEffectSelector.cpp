/*
 * Draws one effect slot and routes touches between its buttons and the pane that moves it. The
 * constructor builds the children from the layout, and the methods test each child pointer, so a
 * layout that lacks a child leaves that part out. hitTest() claims the select button and the
 * visible hint for the selector itself; the touch methods then pass events on to the button under
 * the finger, using one record per touch id in m_touches. A button's release comes back through
 * handleMessage(), which adds the slot index and sends it up. Open, locked and title are stored
 * state that the owner sets.
 */
#include "UIEffectSelector.h"

#include "DeckViewTypes.h"
#include "FindChild.h"
#include "vekit/base/Device.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UITable.h"

namespace zo::kesk {

// Runs during static initialisation and ties the class to the name "uifxselector", so that the
// item factory can create it by that name.
const bool kUIEffectSelectorRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIEffectSelector> registrar("uifxselector");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "EffectSelector.xml";
// The select button's label area and offset (points): the name sits above
// the strip's centre, clear of the selection marker.
constexpr float kTitleWidth = 128.0f;
constexpr float kTitleHeight = 64.0f;
constexpr float kTitleOffsetY = 17.0f;
// Tablets draw the hint image half a point lower so it lines up with the button art.
constexpr float kTabletHintDrop = 0.5f;

// Does nothing for a null item, so callers need not check whether the layout supplied the child.
void hide(zo::vekit::UIItem* item, bool hidden)
{
    if (item != nullptr) {
        item->setHidden(hidden);
    }
}

} // namespace

UIEffectSelector::UIEffectSelector()
{
    {
        // The resource is needed only to create the children, so its scope ends before they are
        // looked up.
        Resource layout(kLayoutFile);
        layout.instantiate(this);
    }
    m_list = findLayoutChild<zo::vekit::UITable>(this, "fxListTable", kLayoutFile, true);
    m_selectButton = findLayoutChild<zo::vekit::UIButton>(this, "fxSelectBtn", kLayoutFile, true);
    m_pullDownButton = findLayoutChild<zo::vekit::UIButton>(this, "fxPullDownSelectionBtn", kLayoutFile, true);
    m_pullDownImage = findLayoutChild<zo::vekit::UIImage>(this, "fxPullDownSelectionImg", kLayoutFile, true);
    m_lockButton = findLayoutChild<zo::vekit::UIButton>(this, "fxLockBtn", kLayoutFile, true);
    if (m_selectButton != nullptr) {
        // handleMessage() recognises the select button by this id.
        m_selectButton->setId(kSelectButtonId);
        m_selectButton->setTextAreaSize(kTitleWidth, kTitleHeight, 0.0f, kTitleOffsetY);
    }
    // All parts but the select button start hidden; the setters below reveal them on demand.
    hide(m_list, true);
    hide(m_lockButton, true);
    hide(m_pullDownButton, true);
    hide(m_pullDownImage, true);
}

void UIEffectSelector::configure(
    const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders)
{
    UIItem::configure(item, folders);
    // One positive value is enough to replace both insets: a width of 4 with a height of 0 gives a
    // left inset of 4 and a right inset of 0. With neither positive the present insets stay.
    if (item.markerWidth > 0.0f || item.markerHeight > 0.0f) {
        setListInsets(item.markerWidth, item.markerHeight);
    }
    if (m_selectButton == nullptr) {
        return;
    }
    // An empty image name keeps the picture the button already has, so a layout can override
    // single states.
    if (!item.images[0].isEmpty()) {
        m_selectButton->setImage(item.images[0]);
    }
    if (!item.images[1].isEmpty()) {
        m_selectButton->setHighlightImage(item.images[1]);
    }
    if (!item.images[2].isEmpty()) {
        m_selectButton->setActiveImage(item.images[2]);
    }
    if (!item.images[3].isEmpty()) {
        m_selectButton->setActiveHighlightImage(item.images[3]);
    }
}

void UIEffectSelector::setTableDelegate(zo::vekit::IUITableDelegate* delegate)
{
    if (m_list != nullptr) {
        m_list->setDelegate(delegate);
    }
}

void UIEffectSelector::setTableDataSource(zo::vekit::IUITableDataSource* dataSource)
{
    if (m_list != nullptr) {
        m_list->setDataSource(dataSource);
    }
}

// Lays out at once, so the list takes its new width without waiting for the next layout pass.
void UIEffectSelector::setListInsets(const float& left, const float& right)
{
    m_leftInset = left;
    m_rightInset = right;
    layoutContents();
}

void UIEffectSelector::setTitle(const zo::vekit::String& title)
{
    m_title = title;
    if (m_selectButton != nullptr) {
        m_selectButton->setText(title);
    }
}

void UIEffectSelector::setSelected(bool selected)
{
    if (m_selectButton != nullptr) {
        m_selectButton->setActive(selected);
    }
}

void UIEffectSelector::setLocked(bool locked, bool showLock)
{
    // The state is kept apart from the button's visibility: after setLocked(true, false) the
    // button is hidden but isLocked() still answers true.
    m_locked = locked;
    hide(m_lockButton, !(locked && showLock));
}

void UIEffectSelector::setListHidden(bool hidden)
{
    hide(m_list, hidden);
}

void UIEffectSelector::showPullDownHint(bool show)
{
    hide(m_pullDownButton, !show);
    hide(m_pullDownImage, !show);
}

// The button's own hidden flag is the state; there is no second flag to keep in step with it.
bool UIEffectSelector::isPullDownHintShown() const
{
    return m_pullDownButton != nullptr && !m_pullDownButton->isHidden();
}

float UIEffectSelector::selectButtonHeight() const
{
    return m_selectButton != nullptr ? m_selectButton->getHeight() : 0.0f;
}

void UIEffectSelector::updateList()
{
    if (m_list != nullptr && !m_list->isHidden()) {
        m_list->updateTick();
    }
}

void UIEffectSelector::refreshList()
{
    if (m_list == nullptr) {
        return;
    }
    // Must be read before the reload, so that the row restored is the one that was showing.
    const float row = m_list->getScrollRow();
    m_list->reloadData();
    m_list->scrollToRow(true, row, 0.0);
}

bool UIEffectSelector::isButton(const zo::vekit::UIItem* item) const
{
    // The null test matters because an absent button is a null pointer too, and a null item would
    // otherwise match it.
    return item != nullptr && (item == m_selectButton || item == m_lockButton || item == m_pullDownButton);
}

zo::vekit::UIItem* UIEffectSelector::touchedChild(const UIFXPaneTouch& touch)
{
    zo::vekit::UIItem* child = touch.childSerial != 0 ? findDescendantBySerial(touch.childSerial) : nullptr;
    return isButton(child) ? child : nullptr;
}

// Ends a touch without a button release, which the pane needs after a drag that began on the
// select button. All three buttons are told, whichever one had the touch. Erasing the record makes
// later events for this id fall through the touch methods. A touch without a record is ignored.
void UIEffectSelector::cancelButtonTouches(const zo::vekit::UIPoint& p, int touchId)
{
    auto found = m_touches.find(touchId);
    if (found == m_touches.end()) {
        return;
    }
    for (zo::vekit::UIButton* button : { m_selectButton, m_lockButton, m_pullDownButton }) {
        if (button != nullptr) {
            button->touchCancelled(p, touchId);
        }
    }
    m_touches.erase(found);
}

void UIEffectSelector::layoutContents()
{
    if (m_list != nullptr) {
        // The list keeps its own y and height; only x and width follow the selector. Positions
        // share the selector's coordinate space, hence the added origin. A selector 300 wide with
        // insets 3 and 2 gives a list 295 wide that starts 3 points in.
        const zo::vekit::UIPoint origin = m_list->getOrigin();
        m_list->setOriginAndSize(zo::vekit::UIPoint(getOrigin().x + m_leftInset, origin.y),
            zo::vekit::Size<float>(getWidth() - m_leftInset - m_rightInset, m_list->getHeight()));
    }
    if (m_pullDownButton != nullptr && m_pullDownImage != nullptr) {
        zo::vekit::UIPoint centre = m_pullDownButton->getCenter();
        if (zo::vekit::Device::instance().isPad()) {
            centre.y -= kTabletHintDrop;
        }
        m_pullDownImage->setCenter(centre);
    }
}

bool UIEffectSelector::hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit)
{
    zo::vekit::UIItem* found = nullptr;
    if (!UIItem::hitTest(p, found) || found == nullptr) {
        return false;
    }
    // The select button and the visible hint are the handles by which the
    // pane drags the selector, so their touches come to the selector.
    const bool handle = found == m_selectButton
        || (found == m_pullDownButton && m_pullDownButton != nullptr && !m_pullDownButton->isHidden());
    // The lock button, the list and the other children are reported as themselves.
    hit = handle ? this : found;
    return true;
}

void UIEffectSelector::touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler)
{
    claimTouch(handler);
    zo::vekit::UIItem* child = nullptr;
    // Calls the base hit test on purpose: this class's own would answer with the selector for the
    // select button and hide which child was touched. When nothing is hit no record is made, so
    // the later events of this touch are ignored.
    if (!UIItem::hitTest(p, child) || child == nullptr) {
        return;
    }
    if (isButton(child)) {
        child->touchBegan(p, touchId, nullptr);
    }
    // The child is remembered by serial, not by pointer, so a child deleted during the touch is
    // simply not found later.
    m_touches[touchId] = UIFXPaneTouch(touchId, p.x, p.y, child->getSerial());
}

void UIEffectSelector::touchMoved(const zo::vekit::UIPoint& p, int touchId)
{
    auto found = m_touches.find(touchId);
    // With the child gone the record keeps its last position and waits for the end or cancel to
    // erase it.
    if (found == m_touches.end() || findDescendantBySerial(found->second.childSerial) == nullptr) {
        return;
    }
    found->second.currentX = p.x;
    found->second.currentY = p.y;
    if (zo::vekit::UIItem* button = touchedChild(found->second)) {
        button->touchMoved(p, touchId);
    }
}

void UIEffectSelector::touchEnded(const zo::vekit::UIPoint& p, int touchId)
{
    auto found = m_touches.find(touchId);
    if (found == m_touches.end()) {
        return;
    }
    if (zo::vekit::UIItem* button = touchedChild(found->second)) {
        button->touchEnded(p, touchId);
    }
    // Erased even when its child is gone, so no record outlives its touch.
    m_touches.erase(found);
}

void UIEffectSelector::touchCancelled(const zo::vekit::UIPoint& p, int touchId)
{
    auto found = m_touches.find(touchId);
    if (found == m_touches.end()) {
        return;
    }
    if (zo::vekit::UIItem* button = touchedChild(found->second)) {
        button->touchCancelled(p, touchId);
    }
    // Erased even when its child is gone, so no record outlives its touch.
    m_touches.erase(found);
}

bool UIEffectSelector::handleMessage(const zo::vekit::UIMessage& message)
{
    int id = 0;
    // The selectors of a pane share these button ids, so the slot index is what tells the pane
    // which one was released. The received message is const, so the index goes on a copy. Other
    // messages are not sent on, and the answer is true in either case.
    if (message.getType() == kUIMsgButtonReleased && readParam(message, UIKey::kId, id)
        && (id == kSelectButtonId || id == kLockButtonId)) {
        zo::vekit::UIMessage up;
        up = message;
        up.set(UIKey::kFxSlot, m_slot);
        sendMessage(up);
    }
    return true;
}

} // namespace zo::kesk
