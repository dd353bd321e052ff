#pragma once

#include "vekit/base/UIPoint.h"
#include "vekit/ui/UIItem.h"
#include "vekit/ui/UIScrollerBehavior.h"

namespace zo::vekit {
class UIStretchImage;
} // namespace zo::vekit

namespace zo::kesk {

// The page area of the preferences screen: shows one content item (not
// owned), lets the user drag it with momentum and a rubber band, shows a
// scroll bar while it moves, and passes taps through to the content's own
// controls. A touch that moves sideways first stays with the control under
// the finger; one that moves vertically first scrolls, and the control gets
// a cancel.
class UIPrefsScroller : public zo::vekit::UIScrollerBehavior<zo::vekit::UIItem> {
public:
    enum DragState { kUndecided = 0, kHorizontal = 1, kScrolling = 2 };

    UIPrefsScroller();
    ~UIPrefsScroller() override = default;

    bool hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit) override;
    void touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler) override;
    void touchMoved(const zo::vekit::UIPoint& p, int touchId) override;
    void touchEnded(const zo::vekit::UIPoint& p, int touchId) override;
    void layoutContents() override;
    void childRemoved(int childSerial) override;
    void updateScrolling() override;
    void clampScrollOffset(float factor) override;

    // Makes the item the content and scrolls to its top; the caller shows it.
    void setContent(zo::vekit::UIItem* item);
    // Once per frame.
    void update();

    zo::vekit::UIItem* content() const { return m_content; }
    float scrollOffset() const { return m_scrollOffset; }
    int dragState() const { return m_dragState; }
    zo::vekit::UIStretchImage* scrollbar() const { return m_scrollbar; }

private:
    float scrollerTop() const;
    zo::vekit::UIItem* touchedItem();
    void placeContent();
    void stepScrollbar();

    struct Sample {
        float offset = 0;
        double time = 0;
    };

    zo::vekit::UIStretchImage* m_scrollbar = nullptr;
    zo::vekit::UIItem* m_content = nullptr;
    float m_scrollOffset = 0;
    float m_lastTop = 0;
    double m_lastUpdate = 0;
    int m_touchId = 0;
    int m_dragState = kUndecided;
    zo::vekit::UIPoint m_start;
    zo::vekit::UIPoint m_startCopy;
    float m_grabOffset = 0;
    double m_startTime = 0;
    int m_touchedSerial = 0;
    Sample m_samples[4];
    int m_sampleCount = 0;
};

} // namespace zo::kesk
