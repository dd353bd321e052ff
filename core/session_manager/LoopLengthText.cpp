/*
 * Formats by range: nothing, a fraction, or whole beats.
 */
#include "core/session_manager/LoopLengthText.h"

#include "core/session_manager/SessionUnits.h"

namespace zo::kesk {

zo::vekit::String loopLengthText(int64_t ticks)
{
    if (ticks <= 0)
        return zo::vekit::String();
    if (ticks < kTicksPerBeat)
        return zo::vekit::String::format("1/%d", static_cast<int>(kTicksPerBeat / ticks));
    // Half a beat is added before the division: 6144 ticks become 8192 / 4096 = 2.
    return zo::vekit::String::format("%d", static_cast<int>((ticks + kTicksPerBeat / 2) / kTicksPerBeat));
}

} // namespace zo::kesk
