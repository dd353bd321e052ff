// Freeze: the waveform stops at a place and the region around it becomes
// eight slices, the cold cues. A touched slice or a pressed controller
// button plays from its slice as a quantized momentary cue; lifting it
// stops a stopped deck again, or returns a playing one to its Drift
// position. The slicer reuses the same grids.

#include "core/session_manager/decks/DeckFreeze.h"

#include <algorithm>

#include "core/audio/engine/BeatClock.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/decks/DeckColdCues.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// A shifted jog step moves the frozen view by 10 ms, 50 ms when fast
// (track time is in 100 ns units).
constexpr int64_t kJogViewStep = 100000;
constexpr int64_t kJogViewStepFast = 500000;

// A button press plays slightly after its slice start: 3 % of a touch grid.
constexpr int64_t kButtonOffsetPercent = 3;

// Plain division rounds toward zero, so -1 / 4 gives 0; here the result is -1. The divisor must
// not be zero.
int64_t freezeFloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
} // namespace

DeckFreeze::DeckFreeze(DeckHost& deck, DeckColdCues& coldCues)
    : DeckPart(deck)
    , m_coldCues(coldCues)
{
}

// On a held deck the cue becomes a scratch to the snapped time. Otherwise a momentary cue is asked
// for through the reply, and endFrozenPlay ends it when the touch or button is lifted.
void DeckFreeze::playColdCue(int64_t time, DeckSettings& settings, Command& reply)
{
    if (!settings.masterClock)
        return;
    const BeatClock& clock = *settings.masterClock;
    if (m_player->IsHeld()) {
        // Read before the player is moved, because the scratch base shifts by the distance between
        // this time and the snapped one: from 18000000 to 20000000 it grows by 2000000.
        const int64_t playTime = m_deck.currentPlayTime(settings);
        int64_t ticks = 0;
        m_player->SetPositionSnapped(time, m_deck.getTouchGrid(), false, ticks);
        const int64_t snapped = m_player->TicksToTime(ticks);
        m_player->ScratchToTime(clock, snapped, settings.masterTick, m_gestures.keepShadow);
        m_gestures.scratchBase += snapped - playTime;
        m_gestures.scratchBaseStale = false;
        return;
    }
    m_deck.leaveLoop(settings);
    reply = Command(kCmdCueAction);
    reply.setParam(CommandKey::kDeckId, static_cast<int>(m_player->GetDeckId()));
    // The touch grid is sent in beats, so a grid of half of kTicksPerBeat becomes 0.5. The time
    // itself is not snapped; the cue keeps its phase within the grid instead. In Drift the shadow
    // is kept, which gives endFrozenPlay a position to return to.
    reply.setParam(
        CommandKey::kGridBeats, static_cast<float>(m_deck.getTouchGrid()) / static_cast<float>(kTicksPerBeat));
    reply.setParam(CommandKey::kTrackTime, time);
    reply.setParam(CommandKey::Cue::kSnapToNearest, false);
    reply.setParam(CommandKey::Cue::kMomentary, true);
    reply.setParam(CommandKey::Cue::kPhaseToGrid, true);
    reply.setParam(CommandKey::Cue::kKeepShadow, m_player->IsDriftModeOn());
    m_deck.countAction(String("Play a Cold Cue"));
    m_deck.postFeatureUsed("coldcues");
}

void DeckFreeze::enterFreeze(int id, DeckSettings& settings)
{
    m_deck.setTouchMode(kDeckModeFreeze, &settings);
    m_coldCues.buttonsHeld().fill(false);
    m_gestures.viewPosition = std::max<int64_t>(0, m_deck.currentPlayTime(settings));
    // On entry the slices start at the grid line nearest to the play position, whereas
    // rebuildAroundView puts the view in their middle.
    const int64_t start = m_coldCues.nearestGridLine(m_player->TimeToTicks(m_deck.currentPlayTime(settings)));
    m_coldCues.buildColdCueGrids(settings, start, m_deck.getTouchGrid(), DeckColdCues::sliceCount(settings), true);
    // The press that opened freeze is marked, so that its own release does not close it again.
    if (id == kCmdFreezeButtonDown)
        m_gestures.freezeButtonLatched = true;
    // The next change of the touch grid will rebuild the slices once.
    if (id == kCmdFreezeOnLoad)
        m_gestures.freezeFromLoad = true;
}

// A preview on a stopped deck does not count as playing, so it is stopped. A playing deck returns
// from Drift if it was in it and otherwise plays on. Callers make sure first that no other touch
// or button still holds a slice.
void DeckFreeze::endFrozenPlay(DeckSettings& settings)
{
    if (!settings.masterClock)
        return;
    if (!m_player->IsPlaying())
        m_player->Stop(*settings.masterClock, settings.masterTick);
    else if (m_player->IsDriftModeOn())
        m_player->EndDrift(*settings.masterClock, settings.masterTick, false);
}

void DeckFreeze::leaveFreeze(int mode, DeckSettings& settings)
{
    m_deck.setTouchMode(mode, &settings);
    // Buttons still down are marked as acted, so they do not stay plainly pressed in the new mode.
    for (int32_t& state : m_deck.buttonStates())
        if (state == DeckHost::kPadPressed)
            state = DeckHost::kPadActed;
    endFrozenPlay(settings);
    m_gestures.freezeFromLoad = false;
}

void DeckFreeze::rebuildAroundView(const DeckSettings& settings)
{
    // Without hot-cue buttons on the controller the slices stay where they are and only the view
    // moves.
    if (!DeckColdCues::hasHotCueButtons(settings))
        return;
    const int count = DeckColdCues::sliceCount(settings);
    // Half the slices lie before the view. With the view at tick 40000, a grid of 1024 and 8
    // slices, the start is 40000 - 4096 = 35904, then moved to the nearest grid line.
    const int64_t start = m_coldCues.nearestGridLine(
        m_player->TimeToTicks(m_gestures.viewPosition) - m_deck.getTouchGrid() * (count / 2));
    m_coldCues.buildColdCueGrids(settings, start, m_deck.getTouchGrid(), count, false);
}

void DeckFreeze::pageColdCues(const Command& command, DeckSettings& settings)
{
    const int count = DeckColdCues::sliceCount(settings);
    int steps = 1;
    bool atPlay = false;
    bool byButton = false;
    command.getParam(CommandKey::kSteps, steps);
    command.getParam(CommandKey::Freeze::kAtPlay, atPlay);
    command.getParam(CommandKey::Freeze::kByButton, byButton);
    int64_t start = 0;
    // Paging to the play position ignores the step count and needs no limits.
    if (atPlay) {
        start = m_coldCues.nearestGridLine(m_player->TimeToTicks(m_deck.currentPlayTime(settings)));
    } else {
        // A button moves by single slices, other input by whole spans: with 8 slices, one step is
        // 1 slice or 8.
        const int64_t slices = byButton ? static_cast<int64_t>(steps) : static_cast<int64_t>(steps) * count;
        // The freeze button was used for paging, so its release must not leave freeze.
        if (byButton)
            m_gestures.freezeButtonLatched = true;
        const int64_t step = m_player->TicksToDuration(m_deck.getTouchGrid() * slices);
        const int64_t wanted = m_player->TimeToTicks(m_coldCues.hardware()[0].start + step);
        // Never before time 0, never past the last full span of the track.
        const int64_t length = m_player->GetLength();
        // The track length is rounded up to a whole grid and one span is taken off. For a length
        // of 100000, a grid of 4096 and 8 slices that is 102400 - 32768 = 69632.
        const int64_t lastStart
            = freezeFloorDiv(length + m_deck.getTouchGrid() - 1, m_deck.getTouchGrid()) * m_deck.getTouchGrid()
            - m_deck.getTouchGrid() * count;
        // With that limit a wanted start of 75000 becomes 69632, and 50000 stays. The lower limit
        // is converted from time 0, because tick 0 is the first downbeat and may lie later.
        start = lastStart >= wanted ? std::max(wanted, m_player->TimeToTicks(0)) : lastStart;
    }
    m_coldCues.buildColdCueGrids(settings, m_coldCues.nearestGridLine(start), m_deck.getTouchGrid(), count, true);
}

void DeckFreeze::pressColdCueButton(const Command& command, DeckSettings& settings, Command& reply)
{
    int index = -1;
    command.getParam(CommandKey::kPad, index);
    // A slice that is not set cannot be played.
    if (index < 0 || index >= kPadCount || !m_coldCues.hardware()[static_cast<size_t>(index)].set)
        return;
    // Only the newest button counts as held, so lifting an earlier one does not end the slice that
    // is now playing.
    m_coldCues.buttonsHeld().fill(false);
    m_coldCues.buttonsHeld()[static_cast<size_t>(index)] = true;
    // The multiplication comes first because this is integer arithmetic: 4096 * 3 / 100 gives 122
    // ticks, while 3 / 100 alone would give 0.
    const int64_t offset = m_player->TicksToDuration(m_deck.getTouchGrid() * kButtonOffsetPercent / 100);
    playColdCue(m_coldCues.hardware()[static_cast<size_t>(index)].start + offset, settings, reply);
}

void DeckFreeze::releaseColdCueButton(const Command& command, DeckSettings& settings)
{
    int index = -1;
    command.getParam(CommandKey::kPad, index);
    if (index < 0 || index >= kPadCount)
        return;
    m_coldCues.buttonsHeld()[static_cast<size_t>(index)] = false;
    if (m_coldCues.anyButtonHeld())
        return;
    endFrozenPlay(settings);
    // Only this mode needs to go back; in any other the touch mode is left alone.
    if (m_deck.getTouchMode() == kDeckModeFrozenUnlatchedHW)
        m_deck.setTouchMode(kDeckModeFreeze, &settings);
}

bool DeckFreeze::jogFrozenView(const Command& command, const DeckSettings& settings)
{
    bool shift = false;
    command.getParam(CommandKey::kShift, shift);
    // An unshifted turn is not used here, and the false result leaves it to other handlers.
    if (!shift)
        return false;
    int steps = 0;
    bool fast = false;
    command.getParam(CommandKey::kSteps, steps);
    command.getParam(CommandKey::kFast, fast);
    const int64_t end = m_player->TicksToTime(m_player->GetLength());
    const int64_t moved
        = m_gestures.viewPosition + static_cast<int64_t>(steps) * (fast ? kJogViewStepFast : kJogViewStep);
    // Three fast steps move the view by 1500000, or 150 ms. The inner maximum keeps the upper
    // bound from falling below 0, which std::clamp does not allow.
    m_gestures.viewPosition = std::clamp<int64_t>(moved, 0, std::max<int64_t>(0, end));
    rebuildAroundView(settings);
    return true;
}

void DeckFreeze::zoomColdCues(const Command& command, const DeckSettings& settings)
{
    // The result tells whether the zoom has settled, and is passed on to the rebuild.
    const bool final = m_deck.waveformView().postWaveformZoom(command);
    // The middle button's slice stays in the middle.
    const int count = DeckColdCues::sliceCount(settings);
    const int middle = count / 2;
    // The current grid is used for the way back: with the middle slice at 40960, a grid of 2048
    // and 8 slices, the start is 32768, and the fifth slice again begins at 40960.
    const int64_t start
        = m_coldCues.nearestGridLine(m_player->TimeToTicks(m_coldCues.hardware()[static_cast<size_t>(middle)].start)
            - m_deck.getTouchGrid() * middle);
    m_coldCues.buildColdCueGrids(settings, start, m_deck.getTouchGrid(), count, final);
}

bool DeckFreeze::handleFreezeCommand(Command& command, DeckSettings& settings, Command& reply)
{
    const int id = command.getType();
    const int mode = m_deck.getTouchMode();
    if (mode == kDeckModeScratch || mode == kDeckModeOpenLoop) {
        if (id == kCmdFreezeToggle || id == kCmdFreezeButtonDown || id == kCmdFreezeOnLoad) {
            enterFreeze(id, settings);
            return true;
        }
    }
    // Outside the frozen modes the release only clears the mark, so that it cannot carry over into
    // the next freeze.
    if (id == kCmdFreezeButtonUp
        && (mode == kDeckModeScratch || mode == kDeckModeOpenLoop || mode == kDeckModeStripe
            || mode == kDeckModeGridEdit)) {
        m_gestures.freezeButtonLatched = false;
        return true;
    }
    // Everything below runs in the frozen modes only, again by the numeric order of the constants.
    if (mode < kDeckModeFreeze || mode > kDeckModeFrozenUnlatchedHW)
        return false;

    switch (id) {
    case kCmdDeckSetTouchBeats:
        // The first slice on screen keeps its place while the others take the new grid size. The
        // flag is cleared, so later changes leave the slices alone until it is set again.
        if (m_gestures.freezeFromLoad) {
            const int64_t start = m_coldCues.nearestGridLine(m_player->TimeToTicks(m_coldCues.screen()[0].start));
            m_coldCues.buildColdCueGrids(
                settings, start, m_deck.getTouchGrid(), DeckColdCues::sliceCount(settings), true);
            m_gestures.freezeFromLoad = false;
        }
        return true;
    case kCmdPlayPause:
        // In plain freeze mode the command is left to other handlers. In the other frozen modes
        // the deck is marked as playing and returns to plain freeze with no button held.
        if (mode == kDeckModeFreeze || !settings.masterClock)
            return false;
        m_player->MarkPlaying(*settings.masterClock, settings.masterTick, false);
        m_deck.setTouchMode(kDeckModeFreeze, &settings);
        m_coldCues.buttonsHeld().fill(false);
        return true;
    case kCmdZoomWaveform:
        zoomColdCues(command, settings);
        return true;
    case kCmdStepWaveformZoom: {
        int steps = 0;
        command.getParam(CommandKey::kSteps, steps);
        UIMessage zoom = m_deck.deckMessage(kUIMsgWaveformZoom);
        zoom.set(UIKey::kFinalUpdate, true);
        zoom.set(UIKey::kFreezeMode, true);
        zoom.set(UIKey::kIntValue, steps);
        m_deck.queueUIMessage(zoom);
        m_gestures.freezeFromLoad = true; // the next touch-grid change rebuilds the grids
        return true;
    }
    // This id pages the cold cues.
    case kCmdDeckAction65:
        pageColdCues(command, settings);
        return true;
    case kCmdPlotTouchDown: {
        int32_t touchId = 0;
        int64_t time = 0;
        command.getParam(CommandKey::kTouchId, touchId);
        command.getParam(CommandKey::kTrackTime, time);
        // There is one touch slot in use, so a second finger replaces the first.
        m_coldCues.touches()[0] = SliceTouch { touchId, time, 0, false };
        m_coldCues.setTouchCount(1);
        // A stopped deck gets a mode of its own for the length of the touch, and the touch-up
        // below turns it back into freeze.
        m_deck.setTouchMode(m_player->IsPlaying() ? kDeckModeFreeze : kDeckModeFrozenUnlatched, &settings);
        playColdCue(time, settings, reply);
        return true;
    }
    case kCmdPlotTouchUp: {
        int32_t touchId = 0;
        command.getParam(CommandKey::kTouchId, touchId);
        // The release of a finger that was already replaced finds no entry and leaves the newer
        // slice playing.
        if (!m_coldCues.removeTouch(touchId) || m_coldCues.getSliceTouchCount() > 0)
            return true;
        endFrozenPlay(settings);
        if (m_deck.getTouchMode() == kDeckModeFrozenUnlatched)
            m_deck.setTouchMode(kDeckModeFreeze, &settings);
        return true;
    }
    case kCmdFreezeToggle:
        leaveFreeze(kDeckModeScratch, settings);
        return true;
    case kCmdFreezeButtonUp:
        // Pressing the button in scratch mode enters freeze with the mark set; the first release
        // only clears it. The next press and release then leave freeze, into loop mode if a loop
        // is active.
        if (!m_gestures.freezeButtonLatched)
            leaveFreeze(m_player->IsLoopActive() ? kDeckModeLoop : kDeckModeScratch, settings);
        m_gestures.freezeButtonLatched = false;
        return true;
    case kCmdHotCueButtonDown:
        pressColdCueButton(command, settings, reply);
        return true;
    // For the controller buttons this command is the release, whatever its name says.
    case kCmdDeleteHotCue:
        releaseColdCueButton(command, settings);
        return true;
    case kCmdStripeTouchDown:
    case kCmdStripeTouchMove: {
        int64_t time = 0;
        command.getParam(CommandKey::kTrackTime, time);
        // Only the lower end is limited here, unlike the jog, which also stops at the track end.
        m_gestures.viewPosition = std::max<int64_t>(0, time);
        rebuildAroundView(settings);
        return true;
    }
    case kCmdJogTurn:
        return jogFrozenView(command, settings);
    case kCmdPlotSwipe: {
        if (!settings.masterClock)
            return true;
        bool toFreeze = false;
        command.getParam(CommandKey::Plot::kSwipeRight, toFreeze);
        // The swipe turns a preview into normal play before the mode changes.
        m_player->MarkPlaying(*settings.masterClock, settings.masterTick, false);
        m_deck.setTouchMode(toFreeze ? kDeckModeFreeze : kDeckModeScratch, &settings);
        // The slot is emptied and then given only the id of the swiping finger, so that its later
        // release is recognised.
        m_coldCues.touches()[0] = SliceTouch {};
        command.getParam(CommandKey::kTouchId, m_coldCues.touches()[0].id);
        m_coldCues.setTouchCount(1);
        m_gestures.freezeFromLoad = false;
        m_coldCues.buttonsHeld().fill(false);
        return true;
    }
    default:
        return false;
    }
}

} // namespace zo::kesk
