#pragma once

#include <memory>

#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/Size.h"
#include "vekit/base/String.h"
#include "vekit/ui/TouchHelper.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {

class UIImage;
class UIStretchImage;

// The toolkit's fader: a track, an optional fill and a handle. Touches turn
// into values reported as `kUIMsgSliderChanged` {"id", "serial", "fvalue",
// "finalUpdate"}; the handle shows only what the owner sets with setValue.
// Optional momentum after a flick (the owner calls updateMomentum once per
// frame), a detent (dead zone) around the default value, double-tap reset
// and several drag styles, chosen with the public settings below.
class UISlider : public UIItem {
public:
    // Length of the handle along the axis when no size is set, in points.
    static constexpr float kDefaultHandleLength = 20.0f;

    UISlider();
    ~UISlider() override;

    // "image" track, "imagehighlight" fill, "imagehandle" handle,
    // "markerwidth"/"markerheight" handle size, "vertical", end caps.
    void configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders) override;
    void touchBegan(const UIPoint& p, int touchId, UIItem** handler) override;
    void touchMoved(const UIPoint& p, int touchId) override;
    void touchEnded(const UIPoint& p, int touchId) override;
    void touchCancelled(const UIPoint& p, int touchId) override;
    void layoutContents() override;

    // Ignored unless min < max; puts the value in the middle.
    void setRange(float min, float max);
    // What the handle shows; also the value when no finger is down.
    void setValue(float value);
    float getValue() const { return m_value; }
    float getTargetValue() const { return m_targetValue; }
    // Clamps the value to the range and sends `kUIMsgSliderChanged`.
    void sendValue(bool final);
    // Once per frame from the owner of a slider with momentum.
    void updateMomentum();
    void setTrackImage(const String& name);
    void setHandleImage(const String& name);
    void setFillImage(const String& name);
    void setHandleSize(const Size<float>& size);
    void setEndCaps(float horizontal, float vertical);
    void setDoubleTapReset(bool on) { m_doubleTapReset = on; }
    // sensitivity is kept within 0..1.
    void setRelativeDrag(bool on, float sensitivity);
    // Half-length of the handle's touch area when 10 points or more.
    void setHandleHitSize(float halfLength) { m_handleHitSize = halfLength; }
    void setVertical(bool vertical)
    {
        m_vertical = vertical;
        layoutContents();
    }

    // Geometry along the axis (y when vertical, x otherwise).
    UIPoint handleCenterForValue(float value) const;
    float valueForPoint(const UIPoint& p) const;
    bool isOnHandle(const UIPoint& p) const;

    UIImage* handle() const { return m_handle; }
    UIStretchImage* track() const { return m_track; }
    UIStretchImage* fill() const { return m_fill; }
    float velocity() const { return m_velocity; }
    size_t openTouchCount() const { return m_touches.count(); }

    // Settings the owner sets directly.
    bool m_detentEnabled = false;
    float m_defaultValue = 0.5f;
    bool m_keepValueOnTouch = false;
    bool m_dragAnywhere = false;
    bool m_relativeDrag = false;
    bool m_handOver = false;
    bool m_momentum = false;
    bool m_flickAfterSnap = false;
    // 0 below the default value, 1 above it, 2 both sides.
    int32_t m_detentSides = 2;
    // Divides the momentum speed every frame.
    float m_friction = 1.2f;

private:
    float along(const UIPoint& p) const { return m_vertical ? p.y : p.x; }
    float originAlong() const { return along(getOrigin()); }
    float extentAlong() const { return m_vertical ? getHeight() : getWidth(); }
    float handleExtent() const;
    // Slider extent minus handle extent; 0 or less when the handle fills it.
    float travel() const { return extentAlong() - handleExtent(); }
    UIPoint axisOffset(float amount) const { return m_vertical ? UIPoint(0, amount) : UIPoint(amount, 0); }
    float applyDetent(float value) const;
    float relativeValue(const TouchHelper& touch) const;
    TouchHelper* findTouch(int touchId, size_t* index);
    // The newest active touch, or null.
    TouchHelper* newestActive();
    void registerTap(const UIPoint& p, double now);

    UIImage* m_handle;
    float m_min = 0;
    float m_max = 1;
    float m_centerValue = 0.5f;
    UIStretchImage* m_track;
    UIStretchImage* m_fill = nullptr;
    float m_value = 0.5f;
    float m_previousValue = 0.5f;
    float m_targetValue = 0.5f;
    float m_range = 1;
    bool m_vertical = true;
    Size<float> m_handleSize;
    Size<float> m_endCaps;
    UIPoint m_grabOffset;
    // Points per frame.
    float m_velocity = 0;
    float m_relativeSensitivity = 0;
    double m_lastTapTime = 0;
    bool m_doubleTapArmed = false;
    UIPoint m_lastTapPoint;
    bool m_doubleTapReset = true;
    float m_handleHitSize = 0;
    UIPoint m_momentumPoint;
    SimplePtrArray<TouchHelper*> m_touches;
};

} // namespace zo::vekit
