/*
 * Tracks the open touches of a screen and passes their events to items. A began report hit-tests
 * the tree and stores a record with position, id and target serial; moved and ended reports find
 * that record again by position and look the target up by serial. Moves refresh the stored
 * position, which keeps the next report matchable, and an end removes the record. Most of the
 * lifecycle hooks are empty defaults for subclasses.
 */
#include "vekit/ui/UIBaseFrame.h"

#include <cmath>

#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::vekit {

namespace {

UIItemRegistrar<UIBaseFrame> s_registrar("uibaseframe");

// Both axes must be within the limit, so the area is a square. A touch at (100, 100) matches (115,
// 120), with distances 15 and 20, but not (115, 121).
bool near(const UITouch& touch, const UIPoint& p)
{
    return std::fabs(touch.x - p.x) <= UIBaseFrame::kTouchMatchDistance
        && std::fabs(touch.y - p.y) <= UIBaseFrame::kTouchMatchDistance;
}

} // namespace

// A const at namespace scope has internal linkage by default; extern makes this one visible to
// other source files.
extern const bool kUIBaseFrameRegistered = true;

UIBaseFrame::UIBaseFrame() = default;

UIBaseFrame::~UIBaseFrame()
{
    m_touches.clear();
}

void UIBaseFrame::setup() { }

void UIBaseFrame::updateTick(int) { }

void UIBaseFrame::handleEngineMessage(const UIMessage&) { }

void UIBaseFrame::spareFrameHookA() { }

void UIBaseFrame::deactivate() { }

int UIBaseFrame::routeTouchBegan(const UIPoint& p)
{
    UIItem* hit = nullptr;
    if (!hitTest(p, hit) || !hit) {
        return 0;
    }
    // A second finger on a single-touch item gets the id of the touch already open. No new record
    // is made and the item receives no second touchBegan.
    if (hit->isSingleTouch()) {
        const int serial = hit->getSerial();
        for (const auto& touch : m_touches) {
            if (touch->targetSerial == serial) {
                return touch->touchId;
            }
        }
    }
    auto touch = std::make_unique<UITouch>();
    touch->x = p.x;
    touch->y = p.y;
    touch->targetSerial = hit->getSerial();
    touch->touchId = m_nextTouchId++;
    const int id = touch->touchId;

    UIItem* handler = nullptr;
    // The record is stored after this call returns, so transferTouch cannot find the new id while
    // touchBegan is running.
    hit->touchBegan(p, id, &handler);
    m_touches.push_back(std::move(touch));
    if (!handler) {
        handler = hit;
    }
    if (m_debugTouch) {
        sendDebugTouch(handler, p);
    }
    return id;
}

int UIBaseFrame::routeTouchMoved(const UIPoint& p, const UIPoint& previous)
{
    int serial = 0;
    int id = 0;
    for (const auto& touch : m_touches) {
        // The first match in the list wins, so of two touches near the previous position the one
        // that began earlier is moved.
        if (near(*touch, previous)) {
            serial = touch->targetSerial;
            id = touch->touchId;
            touch->x = p.x;
            touch->y = p.y;
            break;
        }
    }
    UIItem* target = nullptr;
    // Records hold a serial instead of a pointer, so the target is looked up afresh for each
    // report, and no event is sent when the lookup fails.
    if (findBySerial(serial, target) && target) {
        target->touchMoved(p, id);
    }
    return id;
}

int UIBaseFrame::routeTouchEnded(const UIPoint& p, const UIPoint& previous)
{
    int serial = 0;
    int id = 0;
    for (auto it = m_touches.begin(); it != m_touches.end(); ++it) {
        // The stored position may match either the end point or the previous one, so a touch that
        // jumped far on its last report is still found.
        if (near(**it, p) || near(**it, previous)) {
            serial = (*it)->targetSerial;
            id = (*it)->touchId;
            // The record goes before touchEnded runs, so the item's handler no longer sees this
            // touch as open. Serial and id are copied first because erasing destroys the record.
            m_touches.erase(it);
            break;
        }
    }
    UIItem* target = nullptr;
    if (findBySerial(serial, target) && target) {
        target->touchEnded(p, id);
    }
    return id;
}

void UIBaseFrame::endAllTouches()
{
    while (!m_touches.empty()) {
        std::unique_ptr<UITouch> touch = std::move(m_touches.back());
        // Each record leaves the list before its item is told, so the loop advances even when the
        // target is not found.
        m_touches.pop_back();
        UIItem* target = nullptr;
        if (findBySerial(touch->targetSerial, target) && target) {
            target->touchEnded(UIPoint(touch->x, touch->y), touch->touchId);
        }
    }
}

void UIBaseFrame::willAppear() { }

void UIBaseFrame::willDisappear() { }

void UIBaseFrame::updateBeforeDraw() { }

UIColor UIBaseFrame::backgroundColor()
{
    return UIColor(0.0f, 0.0f, 0.0f, 1.0f);
}

void UIBaseFrame::spareFrameHookB() { }

void UIBaseFrame::transferTouch(int touchId, UIItem* item)
{
    if (!item) {
        return;
    }
    for (const auto& touch : m_touches) {
        if (touch->touchId == touchId) {
            // Just the target serial changes. Neither the old nor the new item is notified here,
            // and an unknown id changes nothing.
            touch->targetSerial = item->getSerial();
            return;
        }
    }
}

int UIBaseFrame::addTouch(const UIPoint& p)
{
    auto touch = std::make_unique<UITouch>();
    touch->x = p.x;
    touch->y = p.y;
    touch->touchId = m_nextTouchId++;
    const int id = touch->touchId;
    m_touches.push_back(std::move(touch));
    return id;
}

void UIBaseFrame::sendDebugTouch(UIItem* handler, const UIPoint& p)
{
    UIMessage message(kUIMsgDebugTouchInfo);
    message.set(UIKey::kId, handler->getId());
    message.set(UIKey::kTag, handler->getTag());
    message.set(UIKey::kText, handler->getPath());
    message.set(UIKey::kFloatValue, p.x);
    message.set(UIKey::kSecondFloatValue, p.y);
    sendMessage(message);
}

} // namespace zo::vekit
