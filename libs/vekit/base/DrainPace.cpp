/*
 * Chooses the drain's next wait from a count of consecutive empty looks.
 */
#include "vekit/base/DrainPace.h"

namespace zo::logger {

std::chrono::milliseconds DrainPace::next(int lines)
{
    if (lines > 0) {
        m_emptyLooks = 0;
        return kQuick;
    }
    // The count stops at 10, so it never overflows.
    if (m_emptyLooks < kQuietAfter) {
        ++m_emptyLooks;
    }
    return m_emptyLooks >= kQuietAfter ? kQuiet : kQuick;
}

} // namespace zo::logger
