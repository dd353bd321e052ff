// The cold-cue grids of the freeze and the slicer and the messages that
// show them on the screen and the controller.

#include "core/session_manager/decks/DeckColdCues.h"

#include <algorithm>

#include "core/playback_players/DeckPlayer.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::UIMessage;

namespace {
// C++ division truncates toward zero, which would round positions before the track start the wrong
// way: -1 / 2048 is 0, while the floor wanted here is -1.
int64_t coldCueFloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
} // namespace

DeckColdCues::DeckColdCues(DeckHost& deck)
    : m_deck(deck)
    , m_player(deck.getPlayer())
{
}

bool DeckColdCues::hasHotCueButtons(const DeckSettings& settings)
{
    return settings.features && settings.features->hasHotCueButtons();
}

int DeckColdCues::sliceCount(const DeckSettings& settings)
{
    return settings.features && settings.features->hasEightHotCueButtons() ? 8 : 4;
}

// With a grid of 2048, 1023 ticks go to 0 and 1024 go to 2048; below zero, -1024 goes to 0 and
// -1025 to -2048. The grid is a divisor and must not be 0, which the deck ensures by storing only
// positive touch grids.
int64_t DeckColdCues::nearestGridLine(int64_t ticks) const
{
    const int64_t grid = m_deck.getTouchGrid();
    return coldCueFloorDiv(ticks + grid / 2, grid) * grid;
}

// Refuses the touch once all ten slots are used. Ids are not checked for duplicates; findTouch and
// removeTouch act on the first match.
bool DeckColdCues::addTouch(const SliceTouch& touch)
{
    if (m_touchCount >= kMaxTouches)
        return false;
    m_touches[static_cast<size_t>(m_touchCount++)] = touch;
    return true;
}

// Searches only the first m_touchCount entries, as those behind them are leftovers. The pointer
// leads into the array, so after a removeTouch it may show another finger.
SliceTouch* DeckColdCues::findTouch(int32_t touchId)
{
    const auto end = m_touches.begin() + m_touchCount;
    const auto found = std::find_if(m_touches.begin(), end, [&](const SliceTouch& t) { return t.id == touchId; });
    return found == end ? nullptr : &*found;
}

bool DeckColdCues::removeTouch(int32_t touchId)
{
    const auto end = m_touches.begin() + m_touchCount;
    const auto found = std::find_if(m_touches.begin(), end, [&](const SliceTouch& t) { return t.id == touchId; });
    if (found == end)
        return false;
    // Moves the later touches down one slot, which keeps the live entries contiguous and in the
    // order they were added.
    std::copy(found + 1, end, found);
    --m_touchCount;
    return true;
}

bool DeckColdCues::anyButtonHeld() const
{
    return std::find(m_buttonHeld.begin(), m_buttonHeld.end(), true) != m_buttonHeld.end();
}

// Fills the controller's grid first and the screen's from the same span. Without hot cue buttons
// the controller's grid is a copy of the screen's and no messages are queued.
void DeckColdCues::buildColdCueGrids(
    const DeckSettings& settings, int64_t start, int64_t slice, int count, bool postRange)
{
    const bool buttons = hasHotCueButtons(settings);
    if (buttons) {
        for (int i = 0; i < kPadCount; ++i) {
            ColdCue& cue = m_hardware[static_cast<size_t>(i)];
            if (i < count) {
                cue.start = m_player->TicksToTime(start + slice * i);
                cue.end = cue.start + m_player->TicksToDuration(slice);
                cue.set = true;
            } else {
                // Pads past count are cleared, or slices of an earlier, larger grid would stay
                // set.
                cue = ColdCue {};
            }
        }
    }
    // The span is the same, only cut in eight: four slices of 2048 ticks cover 8192, so each
    // screen slice is 1024 ticks.
    const int64_t screenSlice = slice * count / kPadCount;
    for (int i = 0; i < kPadCount; ++i) {
        ColdCue& cue = m_screen[static_cast<size_t>(i)];
        cue.start = m_player->TicksToTime(start + screenSlice * i);
        cue.end = cue.start + m_player->TicksToDuration(screenSlice);
        cue.set = true;
    }
    if (!buttons) {
        m_hardware = m_screen;
        return;
    }
    postColdCueMessages(postRange, -1);
}

// Sends one info message for every pad, shown or not, from the controller's grid, and gathers the
// span of the shown cues on the way for the loop range.
void DeckColdCues::postColdCueMessages(bool postRange, int limit)
{
    UIMessage markers(kUIMsgColdCueMarkers);
    markers.set(UIKey::kEnable, true);
    m_deck.queueUIMessage(markers);
    int64_t smallestStart = 0;
    int64_t largestEnd = 0;
    int64_t firstLength = 0;
    int shown = 0;
    for (int n = 0; n < kPadCount; ++n) {
        const ColdCue& cue = m_hardware[static_cast<size_t>(n)];
        UIMessage info = m_deck.deckMessage(kUIMsgHotCueInfo);
        info.set(UIKey::kDeckScreenPosition, m_player->GetDeckIndex());
        info.set(UIKey::kHotCueNumber, n);
        if (!cue.set || (limit > 0 && n >= limit)) {
            info.set(UIKey::kEnable, false);
            m_deck.queueUIMessage(info);
            continue;
        }
        info.set(UIKey::kStart, cue.start);
        info.set(UIKey::kEnd, cue.end);
        info.set(UIKey::kHotCueColor, n <= 3 ? (m_deck.getTouchMode() == kDeckModeSlicer ? 2 : 0) : 1);
        m_deck.queueUIMessage(info);
        // The first shown cue seeds the span; starting from 0 would pull the smallest start back
        // to the track start.
        if (shown == 0) {
            smallestStart = cue.start;
            largestEnd = cue.end;
            firstLength = cue.end - cue.start;
        }
        smallestStart = std::min(smallestStart, cue.start);
        largestEnd = std::max(largestEnd, cue.end);
        ++shown;
    }
    // With no cue shown both ends are still 0, so this also leaves without touching the centre or
    // sending a range.
    if (!postRange || smallestStart >= largestEnd)
        return;
    // The centre is taken before widening, which adds the same length on both sides and so leaves
    // it valid. It is kept in the gesture state the deck's components share.
    m_deck.gestures().rangeCentre = smallestStart + (largestEnd - smallestStart) / 2;
    // The shown cues sit in the middle of an eight-slice range.
    const int64_t widen
        = m_deck.getTouchMode() == kDeckModeSlicer ? 0 : static_cast<int64_t>(firstLength * (kPadCount - shown) * 0.5);
    // Four shown cues of length 1000 widen by 1000 * 4 * 0.5 = 2000 on each side, so their span of
    // 4000 becomes 8000. Eight shown cues widen by nothing.
    UIMessage range = m_deck.deckMessage(kUIMsgLoopRange);
    range.set(UIKey::kStart, smallestStart - widen);
    range.set(UIKey::kEnd, largestEnd + widen);
    m_deck.queueUIMessage(range);
}

} // namespace zo::kesk
