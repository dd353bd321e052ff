#pragma once

#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/Size.h"
#include "vekit/base/String.h"
#include "vekit/ui/UIItem.h"
#include "vekit/ui/UIXYTouch.h"

namespace zo::vekit {

class UIImage;
class UIStretchImage;
class UITextLabel;

// The two-axis touch pad of the effect and filter panes: a background with
// a grid, a picture at its centre, a position marker, two hardware markers
// and two axis labels. Fingers give a normalised position (0..1 on each
// axis, 0 at the left and bottom of the touch area) reported as
// `kUIMsgXYPadChanged` {"xpos", "ypos", "finalUpdate"}; the marker shows only what the owner
// sets with setPosition. In the alternate mode a release returns the
// position to a stored release point.
class UIXYPad : public UIItem {
public:
    // The touch area is the item shrunk by half of this on every side, in points.
    static constexpr float kMargin = 61.0f;
    // Seconds of the marker's linear move to a new position.
    static constexpr float kMarkerMoveDuration = 0.1f;

    UIXYPad();
    ~UIXYPad() override;

    // Draws the grid, then the children; nothing at all outside the clip or
    // when the pad has no area.
    void draw(const UIRect& clip) override;
    void configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders) override;
    void touchBegan(const UIPoint& p, int touchId, UIItem** handler) override;
    void touchMoved(const UIPoint& p, int touchId) override;
    void touchEnded(const UIPoint& p, int touchId) override;
    void touchCancelled(const UIPoint& p, int touchId) override;
    void layoutContents() override;

    // Sends nothing. The marker moves in 0.1 s unless the visibility
    // changed, immediate is set, or the position is the hardware position.
    void setPosition(bool visible, bool immediate, float x, float y);
    void setHardwarePosition(bool visible, float x, float y);
    // A hidden marker gives (0, 0), visible false and true; a shown one its
    // position, visible true and false.
    bool getPosition(float& x, float& y, bool& visible) const;
    void setActive(bool active);
    void setAlternateMode(bool alternate);
    void setLabels(const String& x, const String& y);
    void setImages(const String& background, const String& marker, const String& hwMarkerOff, const String& hwMarkerOn);

    // Normalised position of a point, clamped to 0..1; (0, 0) without area.
    UIPoint positionForPoint(const UIPoint& p) const;
    UIPoint pointForPosition(const UIPoint& position) const;
    const UIPoint& position() const { return m_position; }
    UIImage* marker() const { return m_marker; }
    UIImage* hwMarkerOn() const { return m_hwMarkerOn; }
    UIImage* hwMarkerOff() const { return m_hwMarkerOff; }
    UITextLabel* xLabel() const { return m_xLabel; }
    UITextLabel* yLabel() const { return m_yLabel; }

private:
    bool isOnMarker(const UIPoint& p) const;
    void moveMarker(bool animate);
    void placeHardwareMarkers();
    void sendPosition();
    UIXYTouch* findTouch(int touchId, size_t* index);
    bool hasPendingRelease() const { return m_pendingRelease.x > -9999 && m_pendingRelease.y > -9999; }

    UIStretchImage* m_background;
    UIImage* m_marker;
    UIImage* m_hwMarkerOn;
    UIImage* m_hwMarkerOff;
    bool m_alternateMode = false;
    UIPoint m_position;
    UIPoint m_hardwarePosition;
    // Release point of the alternate mode in UI coordinates; -9999 = none.
    UIPoint m_pendingRelease { -9999, -9999 };
    UIPoint m_padOrigin;
    Size<float> m_padSize;
    UITextLabel* m_xLabel;
    UITextLabel* m_yLabel;
    Size<float> m_margin { kMargin, kMargin };
    UIImage* m_activeBackground;
    // The grid has this many columns less one.
    int32_t m_gridColumns = 23;
    bool m_active = false;
    bool m_markerVisible = false;
    SimplePtrArray<UIXYTouch*> m_touches;
};

} // namespace zo::vekit
