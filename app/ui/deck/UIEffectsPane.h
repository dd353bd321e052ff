#pragma once

#include <map>
#include <vector>

#include "UIFXPaneTouch.h"
#include "vekit/base/UIParamKey.h"
#include "vekit/ui/IUITableDataSource.h"
#include "vekit/ui/IUITableDelegate.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UIXYPad;
} // namespace zo::vekit

namespace zo::kesk {

class UIEffectSelector;

// The effect panel of one deck: three effect selectors along the top edge
// (slots 0, 1, 2), an XY pad that plays the selected slot's effect and a
// hold button that latches it. A selector pulled down shows the effect list;
// a tapped row puts that effect into the slot. The pane never talks to the
// engine: it sends `kUIMsgFxSlotTouch` and `kUIMsgFxTypeChosen` up to the
// deck view and shows the engine's answers (`kUIMsgFxSlotState`,
// `kUIMsgFxSlotLock`) when the deck relays them.
class UIEffectsPane : public zo::vekit::UIItem,
                      public zo::vekit::IUITableDataSource,
                      public zo::vekit::IUITableDelegate {
public:
    static constexpr int kHoldButtonId = 700;
    // Points a finger may stray before a tap on a select button becomes a drag
    // (vertically) or is cancelled (sideways).
    static constexpr float kDragSlop = 30.0f;
    static constexpr float kSelectorSlide = 0.15f; // seconds
    static constexpr float kHintStepDuration = 0.125f; // seconds

    UIEffectsPane();
    ~UIEffectsPane() override;

    void handleEngineMessage(const zo::vekit::UIMessage& message);
    void updateLists();
    void closeAllSelectors();
    bool isXYPadTouched() const;
    bool isTouched() const { return !m_touches.empty(); }
    void cancelAllTouches();

    // The process-wide effect ids shown as new; starts empty.
    static std::vector<int>& newEffects();

    int selectedSlot() const { return m_selectedSlot; }
    bool chainedFx() const { return m_chainedFx; }
    int hintStep() const { return m_hintStep; }
    float padOffset() const { return m_padOffset; }
    const std::vector<UIEffectSelector*>& selectors() const { return m_selectors; }
    zo::vekit::UIXYPad* xyPad() const { return m_xyPad; }
    zo::vekit::UIButton* holdButton() const { return m_holdButton; }

    bool hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit) override;
    void touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler) override;
    void touchMoved(const zo::vekit::UIPoint& p, int touchId) override;
    void touchEnded(const zo::vekit::UIPoint& p, int touchId) override;
    void touchCancelled(const zo::vekit::UIPoint& p, int touchId) override;
    bool containsPoint(const zo::vekit::UIPoint& p) const override;
    void layoutContents() override;
    void animationFinished(int childSerial) override;
    bool handleMessage(const zo::vekit::UIMessage& message) override;
    void childRemoved(int childSerial) override;

    int numberOfRows(zo::vekit::UITable* table) override;
    zo::vekit::UITableRowInfo* rowInfo(zo::vekit::UITable* table, int row) override;
    void fillRow(zo::vekit::UITable* table, int row, zo::vekit::UITableRowInfo* info) override;
    void rowTapped(zo::vekit::UITable* table, const zo::vekit::UIPoint& point, int rowId, int touchId) override;
    zo::vekit::UITableCell* createCell(zo::vekit::UITable* table) override;

private:
    enum TouchState { kOnHandle = 0, kOther = 1, kDragging = 3 };

    void closeSelector(UIEffectSelector* selector);
    UIEffectSelector* selectorWithSerial(int serial) const;
    UIEffectSelector* selectorForSlot(int slot) const;
    UIEffectSelector* thirdSelector() const;
    float paneTop() const { return getOrigin().y + getHeight(); }
    float openOriginY() const;
    float closedOriginY(const UIEffectSelector* selector) const;
    void runHintStep();
    void sendSlotTouch(int slot, zo::vekit::UIParamKey<bool> key, bool value);
    void markSelected(int slot);
    void handleSlotState(const zo::vekit::UIMessage& message);
    void handleSlotLock(const zo::vekit::UIMessage& message);
    void handleEffectMarkedUsed(const zo::vekit::UIMessage& message);

    zo::vekit::UIXYPad* m_xyPad = nullptr;
    zo::vekit::UIButton* m_holdButton = nullptr;
    int m_selectedSlot = 0;
    bool m_chainedFx = false;
    int m_hintStep = 0;
    zo::vekit::UIPoint m_hintHome;
    std::vector<UIEffectSelector*> m_selectors;
    std::map<int, UIFXPaneTouch> m_touches;
    float m_padOffset = 0.0f;
};

} // namespace zo::kesk
