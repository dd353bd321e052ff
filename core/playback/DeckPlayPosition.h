#pragma once

#include <cstdint>

// A deck's play position for one frame, filled by the deck player (the
// caller zeroes it first). Times in 100-ns units, 0 = none.
struct DeckPlayPosition {
    int64_t m_playTime = 0;
    int64_t m_shadowTime = 0; // the Drift shadow clock; 0 when none runs
    int64_t m_shadowTimeInLoop = 0; // shadow time wrapped into the loop
    int64_t m_barPhase = 0; // ticks (4096 per beat), remainder by 16384
    int64_t m_pendingPosition = 0; // position before a pending start
    int64_t m_gridPhaseTime = 0; // bar-phase time relative to the grid anchor
    int64_t m_callerPosition1 = 0; // left alone by the deck player
    int64_t m_callerPosition2 = 0;
    uint8_t m_nearEnd = 0; // less than 30 s of the track left
    uint8_t m_ended = 0;

    bool operator==(const DeckPlayPosition&) const = default;
};
