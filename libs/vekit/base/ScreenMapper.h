#pragma once

#include "vekit/base/Size.h"
#include "vekit/base/UIPoint.h"
#include "vekit/base/UIRect.h"

namespace zo::vekit {

// Held by the full-screen GL view: the drawable's size in pixels and the
// scale (pixels per point). Converts between view coordinates (origin top
// left, y down) and UI coordinates (origin bottom left, y up), both in points.
class ScreenMapper {
public:
    ScreenMapper() = default;

    // Also sets the toolkit's process-wide scale factor.
    void setScaleFactor(float scale);
    float scaleFactor() const { return m_scaleFactor; }

    // With flip, y becomes H - y, H being the height in points (the pixel
    // height when the scale is 0); without flip the point is unchanged.
    UIPoint viewToUIPoint(const UIPoint& point, bool flip) const;
    UIPoint uiToViewPoint(const UIPoint& point, bool flip) const;
    // Only the origin's y is flipped.
    UIRect uiToViewRect(const UIRect& rect, bool flip) const;
    // Origin (0, 0), size in points.
    UIRect getBoundsInPoints() const;

    // The scale factor the toolkit's drawing reads (1.0 until set).
    static float currentScaleFactor();

    Size<float> m_pixelSize { 0.0f, 0.0f };

private:
    float heightInPoints() const;

    float m_scaleFactor = 1.0f;
};

} // namespace zo::vekit
