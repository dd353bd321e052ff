/*
 * Numbers default-constructed cue points from one atomic counter.
 */
#include "core/library/records/CuePoint.h"

namespace zo::kesk {

std::atomic<int32_t> g_nextCuePointID { 1 };

CuePoint::CuePoint()
    : m_id(g_nextCuePointID.fetch_add(1))
{
}

} // namespace zo::kesk
