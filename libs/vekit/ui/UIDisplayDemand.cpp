/*
 * Keeps the process-wide record of whether a frame is wanted and how much of the screen it must
 * redraw. A request notes the extent first, as the whole-screen flag or as an entry in the area
 * list, and raises the demand flag last. The demand and the two extents are taken and cleared
 * separately, so taking one leaves the others standing.
 */
#include "vekit/ui/UIDisplayDemand.h"

#include <algorithm>
#include <atomic>

#include "vekit/ui/UIItem.h"

namespace zo::vekit {

namespace {

// Atomic: loaders on other threads may ask for the frame that shows their result.
std::atomic<bool> g_demanded { true };
// Starts true, so the first frame covers the whole screen.
std::atomic<bool> g_wholeScreen { true };
// Per thread, so a scope open on one thread does not redirect requests made on another.
thread_local const UIItem* t_within = nullptr;
// Main thread only, as requestFor is.
std::vector<const void*>& askedAreas()
{
    static std::vector<const void*> asked;
    return asked;
}

} // namespace

void UIDisplayDemand::request()
{
    if (t_within != nullptr) {
        requestFor(*t_within);
        return;
    }
    g_wholeScreen.store(true, std::memory_order_release);
    // Stored after the extent with release order, so a thread that acquires the demand also sees
    // the whole-screen flag.
    g_demanded.store(true, std::memory_order_release);
}

void UIDisplayDemand::requestFor(const UIItem& item)
{
    const UIItem* area = item.outermostRedrawnEveryFrame();
    if (area == nullptr) {
        g_wholeScreen.store(true, std::memory_order_release);
    } else if (std::find(askedAreas().begin(), askedAreas().end(), area) == askedAreas().end()) {
        askedAreas().push_back(area);
    }
    g_demanded.store(true, std::memory_order_release);
}

void UIDisplayDemand::requestFrameOnly()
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

bool UIDisplayDemand::takeWholeScreen()
{
    return g_wholeScreen.exchange(false, std::memory_order_acq_rel);
}

std::vector<const void*> UIDisplayDemand::takeAskedAreas()
{
    std::vector<const void*> taken;
    taken.swap(askedAreas());
    return taken;
}

UIDisplayDemand::Within::Within(const UIItem& item)
    : m_outer(t_within)
{
    // Scopes nest: the destructor puts back the item of the enclosing scope, so they must end in
    // reverse order.
    t_within = &item;
}

UIDisplayDemand::Within::~Within()
{
    t_within = m_outer;
}

} // namespace zo::vekit
