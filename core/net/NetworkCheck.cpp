/*
 * Turns the monitor's reachability report into a NetworkStatus number at each check() and, only
 * when it differs from the stored one, stores it and then hands it to the callback.
 */
#include "core/net/NetworkCheck.h"

#include <utility>

#include "core/net/NetworkStatus.h"

namespace zo::kesk {

NetworkCheck::NetworkCheck(const ReachabilityMonitor& monitor, ChangedCallback changed)
    : m_monitor(monitor)
    , m_changed(std::move(changed))
{
}

bool NetworkCheck::check()
{
    const int32_t status = statusFor(m_monitor.reachability());
    // The stored value starts as kNotReachable, so a first report of no connection compares equal
    // and calls nobody.
    if (status == NetworkStatus::status()) {
        return false;
    }
    NetworkStatus::setStatus(status);
    if (m_changed) {
        m_changed(status);
    }
    return true;
}

int32_t NetworkCheck::statusFor(Reachability reachability)
{
    switch (reachability) {
    case Reachability::ViaWiFi:
        return NetworkStatus::kReachableViaWiFi;
    case Reachability::ViaWWAN:
        return NetworkStatus::kReachableViaWWAN;
    case Reachability::NotReachable:
        break;
    }
    return NetworkStatus::kNotReachable;
}

} // namespace zo::kesk
