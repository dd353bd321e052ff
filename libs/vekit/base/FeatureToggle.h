#pragma once

#include "vekit/base/FeatureToggles.h"

namespace zo::vekit {

// The value of one toggle of the installed set at the moment of
// construction (off when the id has no value or nothing is installed).
class FeatureToggle {
public:
    explicit FeatureToggle(int id)
        : m_on(FeatureToggles::installed().isOn(id))
    {
    }
    operator bool() const { return m_on; }

private:
    bool m_on;
};

} // namespace zo::vekit
