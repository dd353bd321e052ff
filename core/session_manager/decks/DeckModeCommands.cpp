/*
 * Decides which deck commands a touch mode accepts, by table lookup. Twelve boolean sets, indexed
 * by command id, are filled from inclusive id ranges the first time one is needed and are only
 * read after that. One query looks in a single mode's set and another scans the whole table, and
 * both reject ids outside the table before indexing it. A third query answers from a short fixed
 * list and does not touch the table.
 */
#include "core/session_manager/decks/DeckModeCommands.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "core/session_manager/decks/DeckHost.h"
#include "vekit/base/CommandId.h"

namespace zo::kesk {

namespace {

// Ids up to the last deck command fit a bit set per mode.
constexpr int kLastDeckCommand = 199;
// Modes are numbered from 1, so mode m sits in slot m - 1 and the last slot is 11.
constexpr int kModeCount = 12;

// Both ends belong to the range; a single id is a range whose ends are equal.
struct Range {
    int first;
    int last;
};

using ModeSet = std::array<bool, kLastDeckCommand + 1>;

// Starts from all false and switches ids on, so overlapping ranges do no harm and their order does
// not matter. The index is not checked here: the ids listed must lie within 0 to kLastDeckCommand.
// A range whose first id is above its last adds nothing.
ModeSet makeSet(std::initializer_list<Range> ranges)
{
    ModeSet set {};
    for (const Range& range : ranges)
        for (int id = range.first; id <= range.last; ++id)
            set[static_cast<size_t>(id)] = true;
    return set;
}

Range one(int id)
{
    return { id, id };
}

// Index 0 is touch mode 1.
const std::array<ModeSet, kModeCount>& modeSets()
{
    // The lambda runs once, on the first call, and the language guarantees that this also holds
    // when several threads call at the same time.
    static const std::array<ModeSet, kModeCount> sets = [] {
        // A range takes every id numerically between its two names, including ids not named here.
        // Renumbering commands or inserting one between two range ends therefore changes what the
        // modes take.
        const ModeSet scratch = makeSet({ one(kCmdPlayPause), one(kCmdJogTouch),
            { kCmdZoomWaveform, kCmdStepWaveformZoom }, one(kCmdBeatLoop), one(kCmdLoopIn), one(kCmdLoopOut),
            { kCmdRestartTrack, kCmdDeckJumpPosition }, { kCmdDeckAction65, kCmdLoopSizeStep },
            one(kCmdPlotScratchStart), one(kCmdPlotHold), { kCmdPlotScratchMove, kCmdPlotTouchMoveRange },
            { kCmdPlotTapRange, kCmdStripeTouchMove }, { kCmdFreezeToggle, kCmdDeckPadModeRefresh },
            { kCmdHotCuePadDown, kCmdFreezeButtonUp }, one(kCmdFreezeOnLoad), { kCmdJogTopTouch, kCmdJogTurn } });
        const ModeSet loop = makeSet(
            { one(kCmdPlayPause), one(kCmdJogTouch), { kCmdZoomWaveform, kCmdStepWaveformZoom }, one(kCmdBeatLoop),
                one(kCmdRestartTrack), { kCmdDeckAction65, kCmdLoopSizeStep }, { kCmdPlotScratchStart, kCmdPlotHold },
                { kCmdPlotScratchMove, kCmdPlotTouchMoveRange }, one(kCmdPlotTapRange),
                { kCmdPlotTouchEnd, kCmdStripeTouchMove }, { kCmdFreezeToggle, kCmdDeckPadModeRefresh },
                { kCmdHotCuePadDown, kCmdDeleteHotCue }, one(kCmdFreezeButtonUp), { kCmdJogTopTouch, kCmdJogTurn } });
        // The smallest kind of set: four single ids and no ranges, so a loop button or a pad
        // command is ignored in the modes that use it.
        const ModeSet heldLoop
            = makeSet({ one(kCmdPlayPause), one(kCmdPlotPinch), one(kCmdPlotTouchEnd), one(kCmdPlotScrollTo) });
        const ModeSet stripe = makeSet({ one(kCmdPlayPause), { kCmdZoomWaveform, kCmdStepWaveformZoom },
            one(kCmdBeatLoop), one(kCmdLoopOut), one(kCmdRestartTrack), { kCmdDeckAction65, kCmdLoopSizeStep },
            one(kCmdPlotTouchDown), { kCmdStripeTouchDown, kCmdStripeTouchMove },
            { kCmdFreezeToggle, kCmdDeckPadModeRefresh }, one(kCmdStripeGesture),
            { kCmdHotCuePadDown, kCmdHotCuePadHeld }, { kCmdHotCueButtonDown, kCmdFreezeButtonUp }, one(kCmdJogTurn) });
        const ModeSet freeze = makeSet({ one(kCmdDeckSetTouchBeats), one(kCmdPlayPause), one(kCmdJogTouch),
            { kCmdZoomWaveform, kCmdStepWaveformZoom }, one(kCmdBeatLoop), one(kCmdRestartTrack),
            { kCmdDeckAction65, kCmdLoopSizeStep }, one(kCmdPlotTouchDown), one(kCmdPlotTouchUp),
            { kCmdStripeTouchDown, kCmdStripeTouchMove }, { kCmdFreezeToggle, kCmdDeckPadModeRefresh },
            one(kCmdPlotSwipe), { kCmdHotCuePadDown, kCmdDeleteHotCue }, one(kCmdFreezeButtonUp),
            { kCmdJogTopTouch, kCmdJogTurn } });
        const ModeSet slicer
            = makeSet({ one(kCmdPlayPause), one(kCmdJogTouch), one(kCmdBeatLoop), one(kCmdRestartTrack),
                { kCmdDeckAction65, kCmdLoopSizeStep }, { kCmdStripeTouchDown, kCmdDeckPadModeRefresh },
                one(kCmdPlotScrollTo), one(kCmdHotCuePadDown), { kCmdHotCuePadUp, kCmdHotCueSetCancel },
                { kCmdHotCueButtonDown, kCmdDeleteHotCue }, one(kCmdFreezeButtonUp), { kCmdJogTopTouch, kCmdJogTurn },
                one(kCmdSetSlicerEnabled), { kCmdSlicerPadDown, kCmdSlicerRowMode } });
        const ModeSet gridEdit = makeSet(
            { one(kCmdPlayPause), one(kCmdBeatLoop), { kCmdDeckAction65, kCmdLoopSizeStep }, one(kCmdGridOffsetCommit),
                one(kCmdPlotScratchStart), one(kCmdPlotScratchMove), { kCmdPlotTapRange, kCmdPlotTouchEnd },
                { kCmdStripeTouchDown, kCmdStripeTouchMove }, { kCmdDeckPadModeRefresh, kCmdBeatgridEditDone },
                one(kCmdPlotScrollTo), one(kCmdHotCueButtonDown), one(kCmdFreezeButtonUp), one(kCmdJogTurn) });
        const ModeSet frozenSetCue = makeSet({ one(kCmdPlayPause), one(kCmdPlotTouchDown),
            { kCmdHotCuePadUp, kCmdHotCuePadCancel }, one(kCmdDeleteHotCue) });
        // The position in this list is the mode number minus one. Modes 3 and 4 share heldLoop,
        // modes 6 to 8 share freeze, and mode 12 takes the same commands as mode 1.
        return std::array<ModeSet, kModeCount> { scratch, loop, heldLoop, heldLoop, stripe, freeze, freeze, freeze,
            slicer, gridEdit, frozenSetCue, scratch };
    }();
    return sets;
}

bool validId(int id)
{
    return id >= 0 && id <= kLastDeckCommand;
}

} // namespace

bool DeckModeCommands::modeTakes(int mode, int id)
{
    // The mode is tested before the subtraction below, so 0 or 13 gives false instead of reading
    // outside the array. Mode 12 reads slot 11.
    if (mode < kDeckModeScratch || mode > kDeckModeOpenLoop || !validId(id))
        return false;
    return modeSets()[static_cast<size_t>(mode - 1)][static_cast<size_t>(id)];
}

bool DeckModeCommands::anyModeTakes(int id)
{
    if (!validId(id))
        return false;
    return std::any_of(
        modeSets().begin(), modeSets().end(), [id](const ModeSet& set) { return set[static_cast<size_t>(id)]; });
}

// Reads its own list, not the sets, so changing a mode's ranges does not change this answer.
bool DeckModeCommands::noModeUses(int id)
{
    return id == kCmdLoopInRelease || id == kCmdLoopOutRelease || id == kCmdPlotTouchMove
        || id == kCmdJogPlatterRelease;
}

} // namespace zo::kesk
