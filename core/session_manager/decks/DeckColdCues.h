#pragma once

#include <array>
#include <cstdint>

#include "core/session_manager/decks/DeckHost.h"
#include "core/session_manager/decks/SlicePlan.h"

namespace zo::kesk {

class DeckPlayer;
struct DeckSettings;

// The cold cues the freeze and the slicer share: a grid of slices for the
// controller's buttons and one of eight for the screen, the fingers on them
// and the buttons held.
class DeckColdCues {
public:
    static constexpr int kPadCount = DeckHost::kPadCount;
    static constexpr int kMaxTouches = 10;
    using ColdCue = SliceCell;
    using Cells = std::array<ColdCue, kPadCount>;

    explicit DeckColdCues(DeckHost& deck);

    const ColdCue& getHardwareColdCue(int index) const { return m_hardware[static_cast<size_t>(index)]; }
    const ColdCue& getScreenColdCue(int index) const { return m_screen[static_cast<size_t>(index)]; }
    const Cells& hardware() const { return m_hardware; }
    const Cells& screen() const { return m_screen; }

    // count slices of slice ticks from start for the controller's buttons,
    // eight over the same span for the screen.
    void buildColdCueGrids(const DeckSettings& settings, int64_t start, int64_t slice, int count, bool postRange);
    // `kUIMsgColdCueMarkers`, `kUIMsgHotCueInfo` per button (limit > 0 hides those from limit on), and
    // with postRange `kUIMsgLoopRange`.
    void postColdCueMessages(bool postRange, int limit);
    // The touch-grid line nearest to ticks (half a grid rounds up).
    int64_t nearestGridLine(int64_t ticks) const;

    // Fingers on the frozen waveform or the slicer.
    int getSliceTouchCount() const { return m_touchCount; }
    SliceTouch* touches() { return m_touches.data(); }
    const SliceTouch* touches() const { return m_touches.data(); }
    void setTouchCount(int count) { m_touchCount = count; }
    bool addTouch(const SliceTouch& touch);
    bool removeTouch(int32_t touchId);
    SliceTouch* findTouch(int32_t touchId);

    // The controller's buttons held on the cold cues.
    std::array<bool, kPadCount>& buttonsHeld() { return m_buttonHeld; }
    bool anyButtonHeld() const;

    static bool hasHotCueButtons(const DeckSettings& settings);
    // The buttons' slice count: eight or four.
    static int sliceCount(const DeckSettings& settings);

private:
    DeckHost& m_deck;
    DeckPlayer* m_player;
    Cells m_hardware {};
    Cells m_screen {};
    std::array<bool, kPadCount> m_buttonHeld {};
    std::array<SliceTouch, kMaxTouches> m_touches {};
    int m_touchCount = 0;
};

} // namespace zo::kesk
