#pragma once

#include <map>

#include "UIFXPaneTouch.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class IUITableDataSource;
class IUITableDelegate;
class UIButton;
class UIImage;
class UITable;
} // namespace zo::vekit

namespace zo::kesk {

// One effect slot of a deck in the effects pane: a select button with the
// effect's name, a lock button for a held slot, a pull-down hint and the
// list of effects shown when the selector is pulled down. A passive view:
// the pane opens and closes it and answers the releases of the select and
// lock buttons, which reach it with "fxslot" = the slot index.
class UIEffectSelector : public zo::vekit::UIItem {
public:
    static constexpr int kSelectButtonId = 603;
    static constexpr int kLockButtonId = 604;

    UIEffectSelector();
    ~UIEffectSelector() override = default;

    void setSlotIndex(int slot) { m_slot = slot; }
    int slotIndex() const { return m_slot; }
    void setTableDelegate(zo::vekit::IUITableDelegate* delegate);
    void setTableDataSource(zo::vekit::IUITableDataSource* dataSource);
    void setListInsets(const float& left, const float& right);
    void setTitle(const zo::vekit::String& title);
    const zo::vekit::String& title() const { return m_title; }
    void setSelected(bool selected);
    // The lock button shows only when both are true.
    void setLocked(bool locked, bool showLock);
    bool isLocked() const { return m_locked; }
    void setOpen(bool open) { m_open = open; }
    bool isOpen() const { return m_open; }
    void setListHidden(bool hidden);
    void showPullDownHint(bool show);
    bool isPullDownHintShown() const;
    float selectButtonHeight() const;
    bool ownsTable(const zo::vekit::UITable* table) const { return table != nullptr && table == m_list; }
    // Per frame: scrolls the list while it shows.
    void updateList();
    // Reloads the list at the same scroll row, without animation.
    void refreshList();
    void cancelButtonTouches(const zo::vekit::UIPoint& p, int touchId);

    zo::vekit::UIButton* selectButton() const { return m_selectButton; }
    zo::vekit::UIButton* pullDownButton() const { return m_pullDownButton; }
    zo::vekit::UIImage* pullDownImage() const { return m_pullDownImage; }
    zo::vekit::UIButton* lockButton() const { return m_lockButton; }
    zo::vekit::UITable* list() const { return m_list; }
    float leftInset() const { return m_leftInset; }
    float rightInset() const { return m_rightInset; }
    bool hasTouch(int touchId) const { return m_touches.count(touchId) != 0; }

    void configure(
        const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders) override;
    bool hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit) override;
    void touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler) override;
    void touchMoved(const zo::vekit::UIPoint& p, int touchId) override;
    void touchEnded(const zo::vekit::UIPoint& p, int touchId) override;
    void touchCancelled(const zo::vekit::UIPoint& p, int touchId) override;
    void layoutContents() override;
    bool handleMessage(const zo::vekit::UIMessage& message) override;

private:
    bool isButton(const zo::vekit::UIItem* item) const;
    // The button the record's touch goes to, or null when its child is gone
    // or is not one of the buttons.
    zo::vekit::UIItem* touchedChild(const UIFXPaneTouch& touch);

    int m_slot = 0;
    zo::vekit::UIButton* m_selectButton = nullptr;
    zo::vekit::UIButton* m_pullDownButton = nullptr;
    zo::vekit::UIImage* m_pullDownImage = nullptr;
    zo::vekit::UIButton* m_lockButton = nullptr;
    zo::vekit::UITable* m_list = nullptr;
    bool m_open = false;
    bool m_locked = false;
    std::map<int, UIFXPaneTouch> m_touches;
    float m_leftInset = 0.0f;
    float m_rightInset = 0.0f;
    zo::vekit::String m_title;
};

} // namespace zo::kesk
