#pragma once

#include <atomic>

#include "core/net/ReachabilityMonitor.h"

namespace zo::platform::net {

// A reachability report that tests (and headless tools) switch by hand.
class FakeReachabilityMonitor : public zo::kesk::ReachabilityMonitor {
public:
    explicit FakeReachabilityMonitor(zo::kesk::Reachability initial = zo::kesk::Reachability::NotReachable)
        : m_reachability(initial)
    {
    }

    void setReachability(zo::kesk::Reachability reachability) { m_reachability.store(reachability); }
    zo::kesk::Reachability reachability() const override { return m_reachability.load(); }

private:
    std::atomic<zo::kesk::Reachability> m_reachability;
};

} // namespace zo::platform::net
