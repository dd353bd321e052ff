#pragma once

#include <cstdint>
#include <functional>

#include "core/net/ReachabilityMonitor.h"

namespace zo::kesk {

// Keeps NetworkStatus current from the platform's reachability report and
// tells the session manager when it changed. Runs on the main thread.
class NetworkCheck {
public:
    // Called with the new status (a NetworkStatus value) after it was stored.
    using ChangedCallback = std::function<void(int32_t)>;

    // The monitor is borrowed and must outlive the check.
    NetworkCheck(const ReachabilityMonitor& monitor, ChangedCallback changed);

    // Asks the monitor and stores 0, 1 or 2 when the value changed; true
    // when it did.
    bool check();

    static int32_t statusFor(Reachability reachability);

private:
    const ReachabilityMonitor& m_monitor;
    ChangedCallback m_changed;
};

} // namespace zo::kesk
