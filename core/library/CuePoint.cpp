/*
 * Defines the process-wide cue counter and the constructor drawing ids from it.
 */
#include "core/library/CuePoint.h"

int32_t g_nextCuePointID = 1;

CuePoint::CuePoint()
    : m_id(g_nextCuePointID++)
{
}
