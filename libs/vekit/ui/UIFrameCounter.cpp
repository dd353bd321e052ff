/*
 * Holds the frame count in a plain, unlocked integer that starts at 0.
 */
#include "vekit/ui/UIFrameCounter.h"

namespace zo::vekit {

namespace {

int32_t g_frameCounter = 0;

} // namespace

int32_t UIFrameCounter::value()
{
    return g_frameCounter;
}

void UIFrameCounter::increment()
{
    ++g_frameCounter;
}

} // namespace zo::vekit
