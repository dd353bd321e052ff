/*
 * Keeps one set of screen metrics under a mutex. Reads and writes copy the whole struct while
 * locked, so no reader sees a mix of old and new values.
 */
#include "platform/ui/HeadlessScreen.h"

namespace zo::platform::ui {

HeadlessScreen::HeadlessScreen()
{
    m_metrics.idiom = zo::vekit::ScreenMetrics::kPhone;
    m_metrics.widthPoints = 375.0f;
    m_metrics.heightPoints = 667.0f;
    m_metrics.scale = 2.0f;
}

zo::vekit::ScreenMetrics HeadlessScreen::metrics() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_metrics;
}

void HeadlessScreen::setMetrics(const zo::vekit::ScreenMetrics& metrics)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_metrics = metrics;
}

} // namespace zo::platform::ui
