/*
 * Converts points and rectangles between the two y directions, using the pixel height divided by
 * the scale as the axis length. Each mapper has its own scale, while the process-wide one holds
 * the last scale set on any mapper.
 */
#include "vekit/base/ScreenMapper.h"

#include <atomic>

namespace zo::vekit {

namespace {

std::atomic<float> g_currentScaleFactor { 1.0f };

} // namespace

void ScreenMapper::setScaleFactor(float scale)
{
    m_scaleFactor = scale;
    g_currentScaleFactor.store(scale);
}

float ScreenMapper::currentScaleFactor()
{
    return g_currentScaleFactor.load();
}

float ScreenMapper::heightInPoints() const
{
    // 1200 pixels at scale 2 are 600 points.
    return m_scaleFactor == 0.0f ? m_pixelSize.height : m_pixelSize.height / m_scaleFactor;
}

UIPoint ScreenMapper::viewToUIPoint(const UIPoint& point, bool flip) const
{
    return flip ? UIPoint(point.x, heightInPoints() - point.y) : point;
}

UIPoint ScreenMapper::uiToViewPoint(const UIPoint& point, bool flip) const
{
    // The flip is its own inverse, H - (H - y) = y, so one formula serves both directions.
    return viewToUIPoint(point, flip);
}

UIRect ScreenMapper::uiToViewRect(const UIRect& rect, bool flip) const
{
    UIRect result = rect;
    if (flip) {
        result.origin.y = heightInPoints() - rect.origin.y;
    }
    return result;
}

UIRect ScreenMapper::getBoundsInPoints() const
{
    // A scale of 0 would divide by zero; the bounds are then the pixel size.
    const float scale = m_scaleFactor == 0.0f ? 1.0f : m_scaleFactor;
    return UIRect(0.0f, 0.0f, m_pixelSize.width / scale, m_pixelSize.height / scale);
}

} // namespace zo::vekit
