/*
 * Answers each question about the screen by fetching the current metrics and applying the static
 * size-class and scale rules to them. The installed source is the one piece of shared state, and
 * the mutex guards it.
 */
#include "vekit/base/Device.h"

#include <algorithm>

namespace zo::vekit {

Device& Device::instance()
{
    static Device device;
    return device;
}

void Device::setScreenSource(std::shared_ptr<const ScreenInfoSource> source)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_source = std::move(source);
}

ScreenMetrics Device::metrics() const
{
    // The copied pointer keeps the source alive after the lock is released, so its code runs
    // without the mutex held even if another thread replaces it meanwhile.
    std::shared_ptr<const ScreenInfoSource> source;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        source = m_source;
    }
    return source ? source->metrics() : ScreenMetrics();
}

bool Device::isPad() const
{
    return metrics().idiom != ScreenMetrics::kPhone;
}

int Device::screenSizeClass() const
{
    return sizeClassFor(metrics());
}

float Device::screenScale() const
{
    return scaleFor(metrics());
}

float Device::mainScreenScale() const
{
    return metrics().scale;
}

int Device::sizeClassFor(const ScreenMetrics& metrics)
{
    // Taking the longer side makes the class independent of rotation: a 375 x 667 phone is class 2
    // either way round.
    const float larger = std::max(metrics.widthPoints, metrics.heightPoints);
    if (metrics.idiom != ScreenMetrics::kPhone) {
        return larger <= 1024.0f ? 1 : 2;
    }
    if (larger < 568.0f) {
        return 0;
    }
    if (larger < 667.0f) {
        return 1;
    }
    return larger < 736.0f ? 2 : 3;
}

float Device::scaleFor(const ScreenMetrics& metrics)
{
    if (metrics.scale >= 3.0f && sizeClassFor(metrics) == 1) {
        return 2.0f;
    }
    return metrics.scale;
}

} // namespace zo::vekit
