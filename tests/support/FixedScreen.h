#pragma once

#include "vekit/base/ScreenInfoSource.h"

// A screen whose metrics the test fixes.
class FixedScreen : public zo::vekit::ScreenInfoSource {
public:
    explicit FixedScreen(zo::vekit::ScreenMetrics metrics)
        : m_metrics(metrics)
    {
    }
    zo::vekit::ScreenMetrics metrics() const override { return m_metrics; }

private:
    zo::vekit::ScreenMetrics m_metrics;
};
