/*
 * Holds a one-entry history whose stamps stay apart even across clear().
 */
#include "core/session_manager/TimedValueList.h"

#include <algorithm>

namespace zo::kesk {

void TimedValueList::append(int64_t sample, float value)
{
    if (!m_entries.empty()) {
        m_entries.front().value = value;
        return;
    }
    // clear() leaves m_lastSample: after a stored 1000, sample 5000 becomes 9820.
    if (m_lastSample)
        sample = std::max(sample, *m_lastSample + kMinimumSpacing);
    m_entries.push_back({ sample, value });
    m_lastSample = sample;
}

} // namespace zo::kesk
