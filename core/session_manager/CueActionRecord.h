#pragma once

#include <cstdint>

namespace zo::kesk {

// One quantized jump or cue play of a deck, as a deck controller asks for
// it (reply `kCmdCueAction`). Times are track time (100 ns), grids and lengths ticks.
struct CueActionRecord {
    uint32_t deckId = 0;
    int64_t time = 0;
    int64_t snapGrid = 0; // 0: no snapping
    bool snapToNearest = true; // false: the grid line at or below
    int64_t quantize = 0; // the session's beat-quantize grid
    bool momentary = false; // a cue preview rather than normal play
    int64_t loopLength = 0; // a loop of this length starts at the target
    bool phaseToBar = false;
    bool phaseToGrid = false;
    bool keepShadow = false;
    bool playFlag = false;
};

} // namespace zo::kesk
