#include "vekit/ui/UIDisplayDemand.h"

#include <atomic>

namespace zo::vekit {

namespace {

// Atomic: loaders on other threads may ask for the frame that shows their result.
std::atomic<bool> g_demanded { true };

} // namespace

void UIDisplayDemand::request()
{
    g_demanded.store(true, std::memory_order_release);
}

bool UIDisplayDemand::pending()
{
    return g_demanded.load(std::memory_order_acquire);
}

bool UIDisplayDemand::take()
{
    return g_demanded.exchange(false, std::memory_order_acq_rel);
}

} // namespace zo::vekit
