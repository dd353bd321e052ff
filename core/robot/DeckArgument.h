#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/robot/RobotSession.h"

namespace zo::kesk::test {

// The deck id at the position the keyword's argument deck names; fails the
// keyword, naming the argument, when no deck is there. Main thread.
inline uint32_t requireDeckAt(const RobotSession& session, int deck)
{
    std::optional<uint32_t> id = session.deckIdAtPosition(deck);
    if (!id)
        throw std::out_of_range("Argument deck out of range: no deck at position " + std::to_string(deck));
    return *id;
}

} // namespace zo::kesk::test
