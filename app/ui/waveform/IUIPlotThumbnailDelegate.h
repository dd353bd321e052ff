#pragma once

#include <cstdint>

#include "vekit/base/UIPoint.h"

namespace zo::kesk {

class UIPlotThumbnail;

// The owner of an overview (the deck view): every touch on it, with the
// track position under the finger in 100-ns units.
class IUIPlotThumbnailDelegate {
public:
    virtual ~IUIPlotThumbnailDelegate() = default;
    virtual void onThumbnailTouchBegan(
        UIPlotThumbnail* thumbnail, int64_t position, const zo::vekit::UIPoint& point, int touchId)
        = 0;
    virtual void onThumbnailTouchMoved(
        UIPlotThumbnail* thumbnail, int64_t position, const zo::vekit::UIPoint& point, int touchId)
        = 0;
    virtual void onThumbnailTouchEnded(
        UIPlotThumbnail* thumbnail, int64_t position, const zo::vekit::UIPoint& point, int touchId)
        = 0;
    virtual void onThumbnailTouchCancelled(UIPlotThumbnail* thumbnail, int touchId) = 0;
    // A fast swipe to the left, reported before its touch end.
    virtual void onThumbnailSwipeLeft(UIPlotThumbnail* thumbnail) = 0;
};

} // namespace zo::kesk
