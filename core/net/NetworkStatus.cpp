/*
 * Holds the process-wide reachability number in one atomic, which reads as not reachable until the
 * first setStatus().
 */
#include "core/net/NetworkStatus.h"

namespace zo::kesk {

std::atomic<int32_t> NetworkStatus::s_status { NetworkStatus::kNotReachable };

void NetworkStatus::setStatus(int32_t status)
{
    // Relaxed order is enough: the number publishes no other data.
    s_status.store(status, std::memory_order_relaxed);
}

int32_t NetworkStatus::status()
{
    return s_status.load(std::memory_order_relaxed);
}

bool NetworkStatus::isReachable()
{
    return status() != kNotReachable;
}

bool NetworkStatus::isReachableViaWiFi()
{
    return status() == kReachableViaWiFi;
}

} // namespace zo::kesk
