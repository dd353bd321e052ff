#pragma once

#include "vekit/ui/UIItem.h"
#include "vekit/ui/UIScrollerBehavior.h"

namespace zo::vekit {
class UIButton;
class UIImage;
class UIStretchImage;
} // namespace zo::vekit

namespace zo::kesk {

// The detail page of the notification centre: one topic's item layout or
// image, scrolled vertically with momentum and rubber-band limits, with an
// OK button hanging under the content and a scroll bar on the right. The
// page takes every touch inside itself and forwards taps to the item under
// the finger until the touch moves past the slop and becomes a scroll.
// Coordinates: y grows upwards, so the content's top is its largest y.
class UINotificationPage2 : public zo::vekit::UIScrollerBehavior<zo::vekit::UIItem> {
public:
    UINotificationPage2();
    ~UINotificationPage2() override = default;

    bool hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit) override;
    void touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler) override;
    void touchMoved(const zo::vekit::UIPoint& p, int touchId) override;
    void touchEnded(const zo::vekit::UIPoint& p, int touchId) override;
    void touchCancelled(const zo::vekit::UIPoint& p, int touchId) override;
    void updateScrolling() override;
    void clampScrollOffset(float fraction) override;

    // Replaces the content by the items of the layout file, height points tall.
    void showItemLayout(const zo::vekit::String& layoutFile, float height);
    // Replaces the content by the image at its natural size.
    void showImage(const zo::vekit::String& imageFile);
    void setOkButtonVisible(const bool& visible);
    // Per frame, from the notification centre.
    void update();
    void setActiveLink(int serial);
    void clearActiveLink();

    float contentTop() const { return m_contentTop; }
    zo::vekit::UIItem* content() const;
    zo::vekit::UIItem* container() const { return m_container; }
    zo::vekit::UIImage* image() const { return m_image; }
    zo::vekit::UIStretchImage* scrollBar() const { return m_scrollBar; }
    zo::vekit::UIButton* okButton() const { return m_okButton; }
    int trackedTouch() const { return m_trackedTouch; }
    bool isDragging() const { return m_dragging; }

private:
    struct Sample {
        float top = 0;
        double time = 0;
    };

    float pageTop() const { return getOrigin().y + getHeight(); }
    float contentHeight() const;
    void placeContent();
    void layoutScrollBar();
    zo::vekit::UIItem* rememberedChild();

    zo::vekit::UIImage* m_image = nullptr;
    zo::vekit::UIItem* m_container = nullptr;
    zo::vekit::UIStretchImage* m_scrollBar = nullptr;
    zo::vekit::UIButton* m_okButton = nullptr;
    float m_contentTop = 0;
    int m_activeLinkSerial = 0;
    int m_touchedChildSerial = 0;
    bool m_dragging = false;
    int m_trackedTouch = 0;
    zo::vekit::UIPoint m_touchStart;
    zo::vekit::UIPoint m_lastTouch;
    float m_touchOffset = 0; // content top minus the touch's y at touch-down
    double m_touchStartTime = 0;
    Sample m_samples[4];
    unsigned m_sampleCount = 0;
};

} // namespace zo::kesk
