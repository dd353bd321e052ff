#pragma once

#include <memory>
#include <vector>

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIImage;
} // namespace zo::vekit

namespace zo::kesk {

// One touch on the crossfader strip.
struct UIXFadeTouch {
    float x = 0;
    float y = 0;
    float previousX = 0;
    float previousY = 0;
    int32_t touchId = 0;
    double startTime = 0; // wall-clock seconds
    bool grabbed = false;
};

// A horizontal crossfader drawn as a row of thin segments with a tab: the
// segments between the centre and the tab light up. A drag on the tab, a
// double tap, or a second finger while the first holds the tab moves it;
// values go up as `kUIMsgSliderChanged` and are shown only once the owner
// answers with setValue. The middle 20 % of the track is a dead zone and a
// drag near the centre snaps to 0.
class UIXFadeStrip : public zo::vekit::UIItem {
public:
    static constexpr int kBackgroundSegmentId = 13392;
    static constexpr int kLitSegmentId = 13393;

    UIXFadeStrip();
    ~UIXFadeStrip() override = default;

    // The layout's "markerwidth" and "markerheight" give the track size;
    // without them the track is the item's own size.
    void configure(
        const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders) override;
    void touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler) override;
    void touchMoved(const zo::vekit::UIPoint& p, int touchId) override;
    void touchEnded(const zo::vekit::UIPoint& p, int touchId) override;
    // Forgets the touch, as the end of a grabbed one does.
    void touchCancelled(const zo::vekit::UIPoint& p, int touchId) override;
    void layoutContents() override;
    virtual void setValue(const float& value);
    virtual void sendValue(bool finalUpdate, float value);

    float valueForPoint(const zo::vekit::UIPoint& p) const;
    void setTrackSize(const zo::vekit::Size<float>& size);
    zo::vekit::Size<float> trackSize() const;
    float getValue() const { return m_value; }
    float detentOffset() const { return m_detentOffset; }
    std::size_t touchRecordCount() const { return m_touches.size(); }
    zo::vekit::UIImage* tab() const { return m_tab; }
    const std::vector<zo::vekit::UIImage*>& litSegments() const { return m_lit; }
    const std::vector<zo::vekit::UIImage*>& backgroundSegments() const { return m_background; }

private:
    zo::vekit::UIPoint trackOrigin() const;
    int segmentCount() const;
    // The track is too narrow to map points to values.
    bool unusable() const;
    UIXFadeTouch* findTouch(int touchId, std::size_t* index);

    zo::vekit::UIImage* m_tab = nullptr; // child
    std::vector<zo::vekit::UIImage*> m_background; // children
    std::vector<zo::vekit::UIImage*> m_lit; // children
    std::vector<std::unique_ptr<UIXFadeTouch>> m_touches; // oldest first
    zo::vekit::Size<float> m_trackSize; // 0 x 0: the item's size
    float m_value = 0.0f;
    float m_detentOffset = 0.0f;
};

} // namespace zo::kesk
