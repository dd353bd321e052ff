#pragma once

#include <cstdint>

namespace zo::kesk {

// One row of the slicer's 17 slice modes: the instrument patch that plays
// the notes, the unit (first length: the notes of a slice come 4096 / first
// length as far apart as its pieces) and the rate factor (second length /
// 4096). Lengths in ticks, 4096 per beat.
struct SliceMode {
    int32_t key;
    int64_t firstLength;
    int64_t secondLength;

    // The row of mode 1..17; any other mode reads row 1.
    static const SliceMode& ForMode(int32_t mode);
    static bool IsBrake(int32_t mode) { return mode == 9 || mode == 10; }
    static bool IsReverse(int32_t mode) { return mode == 7 || mode == 8; }
};

} // namespace zo::kesk
