/*
 * Turns the fingers and buttons held on the slicer into one span of track time with its columns,
 * and rounds a slice's start up to the sixteenth grid. Touches are looked up by time in the screen
 * cells and buttons by index in the hardware cells, and the two spans are then merged. Nothing is
 * stored between calls, so the result depends on the input alone. The three pointers in the input
 * must be set, as they are read without a check.
 */
#include "core/session_manager/decks/SlicePlan.h"

#include <algorithm>

namespace zo::kesk {

namespace {
constexpr int64_t kNoTouchMin = 100000000000; // track time above any track
constexpr int64_t kNoTouchMax = -100000000000;
constexpr int64_t kSliceQuantum = 1024; // ticks: a sixteenth note

// A cell's end is outside it, so a time on a shared border belongs to the later cell.
int cellContaining(const std::array<SliceCell, kSliceColumns>& cells, int64_t time, int none)
{
    for (int i = 0; i < kSliceColumns; ++i) {
        const SliceCell& cell = cells[static_cast<size_t>(i)];
        if (cell.set && cell.start <= time && time < cell.end)
            return i;
    }
    return none;
}
} // namespace

SlicePlan planSlices(const SliceInput& input)
{
    const auto& screen = *input.screen;
    const auto& hardware = *input.hardware;
    const auto& held = *input.buttonsHeld;
    SlicePlan plan;

    int64_t tmin = kNoTouchMin;
    int64_t tmax = kNoTouchMax;
    for (const SliceTouch& touch : input.touches) {
        if (touch.id == 0)
            continue;
        tmin = std::min(tmin, touch.time);
        tmax = std::max(tmax, touch.time);
    }
    // The values for no cell, 8 and -1, lose every min and max below, so a missing touch does not
    // widen the columns.
    const int first = cellContaining(screen, tmin, kSliceColumns);
    const int last = cellContaining(screen, tmax, -1);
    int64_t touchStart = 0;
    int64_t touchEnd = 0;
    if (last >= 0 && first < kSliceColumns) {
        touchStart = screen[static_cast<size_t>(first)].start;
        touchEnd = screen[static_cast<size_t>(last)].end;
    }
    plan.start = touchStart;
    plan.end = touchEnd;

    int lowButton = kSliceColumns;
    int highButton = -1;
    for (int i = 0; i < kSliceColumns; ++i) {
        if (!held[static_cast<size_t>(i)])
            continue;
        lowButton = std::min(lowButton, i);
        highButton = std::max(highButton, i);
    }
    const bool buttonHeld = highButton >= 0;
    int lowColumn = lowButton;
    int highColumn = highButton;
    if (buttonHeld) {
        const int64_t buttonStart = hardware[static_cast<size_t>(lowButton)].start;
        const int64_t buttonEnd = hardware[static_cast<size_t>(highButton)].end;
        if (input.touches.empty()) {
            plan.start = buttonStart;
            plan.end = buttonEnd;
        } else if (touchStart < touchEnd) {
            plan.start = std::min(touchStart, buttonStart);
            plan.end = std::max(touchEnd, buttonEnd);
        } else {
            // Fingers that cover no set slice empty the span, even with buttons held.
            plan.start = 0;
            plan.end = 0;
        }
        if (input.fourButtons) {
            // Buttons 1 to 2 cover screen columns 2 to 5.
            lowColumn = lowButton * 2;
            highColumn = highButton * 2 + 1;
        }
    }
    plan.endColumn = std::max(highColumn, last);
    plan.startColumn = std::min(first, lowColumn);
    // Four buttons alone divide the span by buttons: 1 to 2 give 2 slices, not 4. With nothing
    // held this comes to -8 while start and end are both 0.
    plan.columns = input.touches.empty() && input.fourButtons ? highButton - lowButton + 1
                                                              : plan.endColumn - plan.startColumn + 1;
    plan.row = input.touches.empty() || input.hardwareSlicing ? 0 : input.touches.front().row;
    return plan;
}

int64_t quantizedSliceStart(int64_t masterTick)
{
    int64_t line = masterTick / kSliceQuantum;
    int64_t rest = masterTick % kSliceQuantum;
    // The remainder of a negative tick is negative: -100 becomes line -1 with rest 924, and then
    // starts at 0.
    if (rest < 0) {
        rest += kSliceQuantum;
        --line;
    }
    if (rest >= kSliceQuantum / 2)
        ++line;
    int64_t start = line * kSliceQuantum;
    // The nearest line may already be past: 1100 rounds to 1024 and moves on to 2048.
    if (start < masterTick)
        start += kSliceQuantum;
    return start;
}

} // namespace zo::kesk
