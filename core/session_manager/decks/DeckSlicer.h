#pragma once

#include <array>
#include <cstdint>

#include "core/session_manager/decks/DeckPart.h"
#include "vekit/base/Command.h"

namespace zo::kesk {

class DeckColdCues;
struct DeckSettings;

// The slicer: the playing loop becomes eight slices played by fingers and
// the controller's buttons.
class DeckSlicer : public DeckSlicing, private DeckPart {
public:
    DeckSlicer(DeckHost& deck, DeckColdCues& coldCues);

    // The slicer's own commands in mode 9, and the ways into it from the
    // loop and freeze modes; true when the command was taken.
    bool handleSlicerCommand(Command& command, DeckSettings& settings, Command& reply);

    // The loop becomes eight slices.
    void enterSlicerFromLoop(DeckSettings& settings) override;
    // What the fingers and buttons now ask for; nothing when it is unchanged.
    void playSlices(DeckSettings& settings);
    void releaseSlices(DeckSettings& settings) override;
    bool slicerBusy() const override;
    void postTwoBeatRange(const DeckSettings& settings);
    // A new slicer session remembers no fingers from the last.
    void forgetIgnoredTouches() { m_ignoredCount = 0; }

private:
    void handleSlicerTouch(const Command& command, DeckSettings& settings);
    // Fingers down now play no slices until lifted.
    void ignoreCurrentTouches();
    void ignoreTouch(int32_t touchId);
    bool forgetIgnoredTouch(int32_t touchId, bool remove);

    DeckColdCues& m_coldCues;
    static constexpr int kMaxIgnoredTouches = 16;
    std::array<int32_t, kMaxIgnoredTouches> m_ignoredTouches {}; // fingers down when the slicer began
    int m_ignoredCount = 0;
    int32_t m_lastSliceRow = -1;
    int64_t m_lastSliceStart = 0; // track time
    int64_t m_lastSliceEnd = 0; // track time
    bool m_hardwareSlicing = false; // started by buttons alone
    bool m_slotModeChanged = false; // a row mode waits for the fingers of the change to lift
};

} // namespace zo::kesk
