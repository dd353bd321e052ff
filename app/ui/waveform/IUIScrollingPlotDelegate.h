#pragma once

#include <cstdint>

#include "vekit/base/UIPoint.h"

namespace zo::kesk {

class UIScrollingPlot;

// The owner of a scrolling waveform (the track deck): every touch on it,
// with the track time under the finger in 100-ns units.
class IUIScrollingPlotDelegate {
public:
    virtual ~IUIScrollingPlotDelegate() = default;
    virtual void onPlotTouchBegan(UIScrollingPlot* plot, int64_t time, const zo::vekit::UIPoint& point, int touchId)
        = 0;
    virtual void onPlotTouchMoved(UIScrollingPlot* plot, int64_t time, const zo::vekit::UIPoint& point, int touchId)
        = 0;
    virtual void onPlotTouchEnded(UIScrollingPlot* plot, int64_t time, const zo::vekit::UIPoint& point, int touchId)
        = 0;
    virtual void onPlotTouchCancelled(UIScrollingPlot* plot, int touchId) = 0;
};

} // namespace zo::kesk
