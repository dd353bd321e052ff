#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zo::kesk {

// One slice of a freeze or slicer grid, in track time; unset slices are
// not shown and not played.
struct SliceCell {
    int64_t start = 0;
    int64_t end = 0;
    bool set = false;
};

// A finger on the slicer: time is the middle of the touched screen slice.
struct SliceTouch {
    int32_t id = 0;
    int64_t time = 0;
    int32_t row = 0;
    bool retrigger = false; // down when the row mode changed
};

// What the fingers and buttons held on the slicer ask to play: the span
// from the first to the last covered slice, the screen columns it covers,
// how many slices the player divides it into, and the row (slot) to play.
struct SlicePlan {
    int64_t start = 0;
    int64_t end = 0;
    int startColumn = 0;
    int endColumn = 0;
    int32_t columns = 0;
    int32_t row = 0;
};

constexpr int kSliceColumns = 8;

struct SliceInput {
    std::span<const SliceTouch> touches;
    const std::array<bool, kSliceColumns>* buttonsHeld = nullptr;
    const std::array<SliceCell, kSliceColumns>* screen = nullptr;
    const std::array<SliceCell, kSliceColumns>* hardware = nullptr;
    bool fourButtons = false; // a button covers two screen columns
    bool hardwareSlicing = false; // started by buttons alone: row 0
};

SlicePlan planSlices(const SliceInput& input);

// A synced, quantized slice starts on the next 1024-tick line at or after
// the master tick, taking the nearest line first (half rounds up).
int64_t quantizedSliceStart(int64_t masterTick);

} // namespace zo::kesk
