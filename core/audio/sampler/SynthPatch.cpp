/*
 * Appends modulation routes in order and hands out pointers into the patch's own array.
 */
#include "core/audio/sampler/SynthPatch.h"

namespace zo::kesk {

bool SynthPatch::AddModulationRoute(const ModulationRoute& route)
{
    if (routeCount < 0 || routeCount >= kRouteCount)
        return false;
    routes[routeCount++] = route;
    return true;
}

bool SynthPatch::GetModulationRoute(uint32_t index, ModulationRoute*& out)
{
    // A negative count cast to unsigned would be huge and let bad indices through.
    if (routeCount < 0 || index >= static_cast<uint32_t>(routeCount))
        return false;
    out = &routes[index];
    return true;
}

} // namespace zo::kesk
