// Freeze: the waveform stops at a place and the region around it becomes
// eight slices, the cold cues. A touched slice or a pressed controller
// button plays from its slice as a quantized momentary cue; lifting it
// stops a stopped deck again, or returns a playing one to its Drift
// position. The slicer reuses the same grids.

#include <algorithm>

#include "core/audio/engine/BeatClock.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/DeckController.h"
#include "core/session_manager/DeckSettings.h"
#include "core/session_manager/SessionUnits.h"
#include "vekit/base/CommandId.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// A shifted jog step moves the frozen view by 10 ms, 50 ms when fast
// (track time is in 100 ns units).
constexpr int64_t kJogViewStep = 100000;
constexpr int64_t kJogViewStepFast = 500000;

// These repeat the touch mode numbers listed in DeckController.h and must stay equal to them;
// handleFreezeCommand also relies on 6, 7 and 8 being consecutive.
constexpr int kFreezeModeScratch = 1;
constexpr int kFreezeModeLoop = 2;
constexpr int kFreezeModeStripe = 5;
constexpr int kFreezeModeFreeze = 6;
constexpr int kFreezeModeUnlatched = 7;
constexpr int kFreezeModeUnlatchedHW = 8;
constexpr int kFreezeModeSlicer = 9;
constexpr int kFreezeModeGridEdit = 10;
constexpr int kFreezeModeOpenLoop = 12;

// A button press plays slightly after its slice start: 3 % of a touch grid.
constexpr int64_t kButtonOffsetPercent = 3;

// Plain integer division rounds towards zero, which would shift grid lines before tick 0. This
// rounds down instead: -1 / 2048 gives -1, not 0. b must not be 0.
int64_t floorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
} // namespace

bool DeckController::hasHotCueButtons(const DeckSettings& settings)
{
    return settings.features && settings.features->hasHotCueButtons();
}

// Without controller features the count is 4, the same as for a controller without eight hot-cue
// buttons.
int DeckController::sliceCount(const DeckSettings& settings)
{
    return settings.features && settings.features->hasEightHotCueButtons() ? 8 : 4;
}

// With a grid of 2048, tick 3071 goes to 2048 and 3072 to 4096; below zero, -1024 goes to 0 and
// -1025 to -2048. The touch grid must not be 0.
int64_t DeckController::nearestGridLine(int64_t ticks) const
{
    // Exactly half a grid rounds up.
    return floorDiv(ticks + m_touchGrid / 2, m_touchGrid) * m_touchGrid;
}

// start and slice are ticks, while the cues are stored in track time. The button cues are filled
// first, then the screen cues, and only then are messages posted, since those read the finished
// button cues.
void DeckController::buildColdCueGrids(
    const DeckSettings& settings, int64_t start, int64_t slice, int count, bool postRange)
{
    const bool buttons = hasHotCueButtons(settings);
    if (buttons) {
        for (int i = 0; i < kPadCount; ++i) {
            ColdCue& cue = m_hardwareColdCues[static_cast<size_t>(i)];
            if (i < count) {
                cue.start = m_player->TicksToTime(start + slice * i);
                cue.end = cue.start + m_player->TicksToDuration(slice);
                cue.set = true;
            } else {
                // Clearing the cues from count on makes postColdCueMessages switch those buttons
                // off and makes a press on them do nothing.
                cue = ColdCue {};
            }
        }
    }
    // Four button slices of 2048 ticks give 4 * 2048 / 8 = 1024 ticks per screen slice, so both
    // grids cover the same 8192 ticks.
    const int64_t screenSlice = slice * count / kPadCount;
    for (int i = 0; i < kPadCount; ++i) {
        ColdCue& cue = m_screenColdCues[static_cast<size_t>(i)];
        cue.start = m_player->TicksToTime(start + screenSlice * i);
        cue.end = cue.start + m_player->TicksToDuration(screenSlice);
        cue.set = true;
    }
    // With no hot-cue buttons the button cues mirror the screen cues, so code that reads them
    // still finds set cues, and no cue messages are posted.
    if (!buttons) {
        m_hardwareColdCues = m_screenColdCues;
        return;
    }
    postColdCueMessages(postRange, -1);
}

void DeckController::postColdCueMessages(bool postRange, int limit)
{
    UIMessage markers(kUIMsgColdCueMarkers);
    markers.setBool("enable", true);
    queueUIMessage(markers);
    int64_t smallestStart = 0;
    int64_t largestEnd = 0;
    int64_t firstLength = 0;
    int shown = 0;
    for (int n = 0; n < kPadCount; ++n) {
        const ColdCue& cue = m_hardwareColdCues[static_cast<size_t>(n)];
        UIMessage info = deckMessage(kUIMsgHotCueInfo);
        info.setInt("DeckUIPos", m_player->GetDeckIndex());
        info.setInt("hotcuenum", n);
        // A limit of 4 also switches off buttons 4 to 7; -1 or 0 leaves only the unset ones off.
        if (!cue.set || (limit > 0 && n >= limit)) {
            info.setBool("enable", false);
            queueUIMessage(info);
            continue;
        }
        info.setInt64("start", cue.start);
        info.setInt64("end", cue.end);
        info.setInt("hotcuecolor", n <= 3 ? (m_touchMode == kFreezeModeSlicer ? 2 : 0) : 1);
        queueUIMessage(info);
        // The first shown cue seeds both bounds; starting from the initial 0 would pull the
        // smallest start down to the beginning of the track.
        if (shown == 0) {
            smallestStart = cue.start;
            largestEnd = cue.end;
            firstLength = cue.end - cue.start;
        }
        smallestStart = std::min(smallestStart, cue.start);
        largestEnd = std::max(largestEnd, cue.end);
        ++shown;
    }
    // With no cue shown both bounds are still 0, so this also returns before the range centre is
    // overwritten.
    if (!postRange || smallestStart >= largestEnd)
        return;
    m_rangeCentre = smallestStart + (largestEnd - smallestStart) / 2;
    // The shown cues sit in the middle of an eight-slice range.
    const int64_t widen
        = m_touchMode == kFreezeModeSlicer ? 0 : static_cast<int64_t>(firstLength * (kPadCount - shown) * 0.5);
    // Four shown cues of length L widen the range by L * 4 * 0.5 = 2L on each side, 8L in total.
    // Eight shown cues, or slicer mode, add nothing.
    UIMessage range = deckMessage(kUIMsgLoopRange);
    range.setInt64("start", smallestStart - widen);
    range.setInt64("end", largestEnd + widen);
    queueUIMessage(range);
}

// A held deck is moved at once and the reply stays untouched; otherwise the reply asks the session
// for a quantized momentary cue. Without a master clock neither happens.
void DeckController::playColdCue(int64_t time, DeckSettings& settings, Command& reply)
{
    if (!settings.masterClock)
        return;
    const BeatClock& clock = *settings.masterClock;
    if (m_player->IsHeld()) {
        // The play time is read before the move, because the scratch base has to shift by exactly
        // the distance jumped: from 10 s to a snapped 12 s adds 2 s. Otherwise the next drag would
        // be measured from the old place.
        const int64_t playTime = currentPlayTime(settings);
        int64_t ticks = 0;
        m_player->SetPositionSnapped(time, m_touchGrid, false, ticks);
        const int64_t snapped = m_player->TicksToTime(ticks);
        m_player->ScratchToTime(clock, snapped, settings.masterTick, m_keepShadow);
        m_scratchBase += snapped - playTime;
        m_scratchBaseStale = false;
        return;
    }
    leaveLoop(settings);
    reply = Command(kCmdCueAction);
    reply.setParam(CommandKey::kDeckId, static_cast<int>(m_player->GetDeckId()));
    // Both sides are converted before dividing, so a grid shorter than a beat becomes a fraction
    // instead of 0.
    reply.setParam(CommandKey::kGridBeats, static_cast<float>(m_touchGrid) / static_cast<float>(kTicksPerBeat));
    reply.setParam(CommandKey::kTrackTime, time);
    // Snapping goes to the grid line at or below the time, so a touch inside a grid step plays
    // from the start of that step rather than from the following one.
    reply.setParam(CommandKey::Cue::kSnapToNearest, false);
    reply.setParam(CommandKey::Cue::kMomentary, true);
    reply.setParam(CommandKey::Cue::kPhaseToGrid, true);
    reply.setParam(CommandKey::Cue::kKeepShadow, m_player->IsDriftModeOn());
    countAction(String("Play a Cold Cue"));
    postFeatureUsed("coldcues");
}

// The mode has to change before the grids are built, because postColdCueMessages picks the colours
// and the width of the range by touch mode. The first slice starts at the grid line nearest the
// play position.
void DeckController::enterFreeze(int id, DeckSettings& settings)
{
    setTouchMode(kFreezeModeFreeze, &settings);
    m_buttonHeld.fill(false);
    m_viewPosition = std::max<int64_t>(0, currentPlayTime(settings));
    const int64_t start = nearestGridLine(m_player->TimeToTicks(currentPlayTime(settings)));
    buildColdCueGrids(settings, start, m_touchGrid, sliceCount(settings), true);
    // The latch makes the release of this same press keep the freeze and only clear the latch. The
    // release of the next press then finds it clear and leaves the freeze.
    if (id == kCmdFreezeButtonDown)
        m_freezeButtonLatched = true;
    if (id == kCmdFreezeOnLoad)
        m_freezeFromLoad = true;
}

// Stopping depends on whether the deck counts as playing, not on whether a cue is sounding: a
// previewed cue on a stopped deck ends here, while a playing deck without Drift simply carries on.
void DeckController::endFrozenPlay(DeckSettings& settings)
{
    if (!settings.masterClock)
        return;
    if (!m_player->IsPlaying())
        m_player->Stop(*settings.masterClock, settings.masterTick);
    else if (m_player->IsDriftModeOn())
        m_player->EndDrift(*settings.masterClock, settings.masterTick, false);
}

void DeckController::leaveFreeze(int mode, DeckSettings& settings)
{
    setTouchMode(mode, &settings);
    // A button still down when the freeze ends must not act in the new mode, so its release is
    // marked to be swallowed.
    for (int32_t& state : m_buttonStates)
        if (state == kPadPressed)
            state = kPadActed;
    endFrozenPlay(settings);
    m_freezeFromLoad = false;
}

// Half of the slices lie before the view position: with four, the grid starts two touch grids
// earlier and the view falls near the start of button 2. The range message is left out, so the
// stored range centre stays as it was.
void DeckController::rebuildAroundView(const DeckSettings& settings)
{
    if (!hasHotCueButtons(settings))
        return;
    const int count = sliceCount(settings);
    const int64_t start = nearestGridLine(m_player->TimeToTicks(m_viewPosition) - m_touchGrid * (count / 2));
    buildColdCueGrids(settings, start, m_touchGrid, count, false);
}

// Moves the cues to the play position, or by steps from the current first cue. With four slices,
// one step moves a single slice when it comes from a button and a whole span of four otherwise. A
// missing step count means 1.
void DeckController::pageColdCues(const Command& command, DeckSettings& settings)
{
    const int count = sliceCount(settings);
    int steps = 1;
    bool atPlay = false;
    bool byButton = false;
    command.getParam(CommandKey::kSteps, steps);
    command.getParam(CommandKey::Freeze::kAtPlay, atPlay);
    command.getParam(CommandKey::Freeze::kByButton, byButton);
    int64_t start = 0;
    if (atPlay) {
        start = nearestGridLine(m_player->TimeToTicks(currentPlayTime(settings)));
    } else {
        const int64_t slices = byButton ? static_cast<int64_t>(steps) : static_cast<int64_t>(steps) * count;
        // Paging by button latches the freeze button, so releasing it afterwards keeps the freeze
        // instead of leaving it.
        if (byButton)
            m_freezeButtonLatched = true;
        const int64_t step = m_player->TicksToDuration(m_touchGrid * slices);
        const int64_t wanted = m_player->TimeToTicks(m_hardwareColdCues[0].start + step);
        // Never before time 0, never past the last full span of the track.
        const int64_t length = m_player->GetLength();
        // The track end is rounded up to a grid line before the span is taken off. With a grid of
        // 2048, four slices and a length of 10000 ticks, the end becomes 10240 and the last start
        // 10240 - 8192 = 2048.
        const int64_t lastStart = floorDiv(length + m_touchGrid - 1, m_touchGrid) * m_touchGrid - m_touchGrid * count;
        start = lastStart >= wanted ? std::max(wanted, m_player->TimeToTicks(0)) : lastStart;
    }
    buildColdCueGrids(settings, nearestGridLine(start), m_touchGrid, count, true);
}

// Closes the gap so that the active touches stay in order at the front of the array; entries from
// m_touchCount on are leftovers and must not be read. An unknown id returns false and changes
// nothing.
bool DeckController::removeTouch(int32_t touchId)
{
    const auto end = m_touches.begin() + m_touchCount;
    const auto found = std::find_if(m_touches.begin(), end, [&](const SliceTouch& t) { return t.id == touchId; });
    if (found == end)
        return false;
    std::copy(found + 1, end, found);
    --m_touchCount;
    return true;
}

// True means the command is used up; false leaves it for other handling. Modes 1 and 12 can enter
// the freeze, and the switch below serves only modes 6 to 8.
bool DeckController::handleFreezeCommand(Command& command, DeckSettings& settings, Command& reply)
{
    const int id = command.getType();
    const int mode = m_touchMode;
    if (mode == kFreezeModeScratch || mode == kFreezeModeOpenLoop) {
        if (id == kCmdFreezeToggle || id == kCmdFreezeButtonDown || id == kCmdFreezeOnLoad) {
            enterFreeze(id, settings);
            return true;
        }
    }
    // The freeze may have been left by other means while the button was down; clearing the latch
    // here keeps it from affecting a later press.
    if (id == kCmdFreezeButtonUp
        && (mode == kFreezeModeScratch || mode == kFreezeModeOpenLoop || mode == kFreezeModeStripe
            || mode == kFreezeModeGridEdit)) {
        m_freezeButtonLatched = false;
        return true;
    }
    if (mode < kFreezeModeFreeze || mode > kFreezeModeUnlatchedHW)
        return false;

    switch (id) {
    case kCmdDeckSetTouchBeats:
        // Only the first grid change after a freeze on load or a zoom step moves the cues. The
        // rebuild uses m_touchGrid, not the command, so the new grid must already be stored. It
        // keeps the first screen cue's place, snapped to that grid.
        if (m_freezeFromLoad) {
            const int64_t start = nearestGridLine(m_player->TimeToTicks(m_screenColdCues[0].start));
            buildColdCueGrids(settings, start, m_touchGrid, sliceCount(settings), true);
            m_freezeFromLoad = false;
        }
        return true;
    case kCmdPlayPause:
        // In mode 6 play/pause is not taken here. In the unlatched modes it turns the preview into
        // normal play: once the deck is marked as playing, lifting the finger or button no longer
        // makes endFrozenPlay stop it.
        if (mode == kFreezeModeFreeze || !settings.masterClock)
            return false;
        m_player->MarkPlaying(*settings.masterClock, settings.masterTick, false);
        setTouchMode(kFreezeModeFreeze, &settings);
        m_buttonHeld.fill(false);
        return true;
    case kCmdZoomWaveform: {
        // The result is passed on as postRange, so intermediate zoom steps update the cues and
        // only the final one also posts the loop range.
        const bool final = postWaveformZoom(command);
        // The middle button's slice stays in the middle.
        const int count = sliceCount(settings);
        const int middle = count / 2;
        const int64_t start = nearestGridLine(
            m_player->TimeToTicks(m_hardwareColdCues[static_cast<size_t>(middle)].start) - m_touchGrid * middle);
        buildColdCueGrids(settings, start, m_touchGrid, count, final);
        return true;
    }
    case kCmdStepWaveformZoom: {
        int steps = 0;
        command.getParam(CommandKey::kSteps, steps);
        UIMessage zoom = deckMessage(kUIMsgFreezeState);
        zoom.setBool("finalUpdate", true);
        zoom.setBool("freezemode", true);
        zoom.setInt("ivalue", steps);
        queueUIMessage(zoom);
        m_freezeFromLoad = true; // the next touch-grid change rebuilds the grids
        return true;
    }
    case kCmdDeckAction65:
        pageColdCues(command, settings);
        return true;
    case kCmdPlotTouchDown: {
        int32_t touchId = 0;
        int64_t time = 0;
        command.getParam(CommandKey::kTouchId, touchId);
        command.getParam(CommandKey::kTrackTime, time);
        // A new finger replaces all earlier ones. Lifting an older finger then finds no entry and
        // cannot end the new cue.
        m_touches[0] = SliceTouch { touchId, time, 0, false };
        m_touchCount = 1;
        // The mode is chosen before the cue starts: a stopped deck goes to mode 7, where
        // play/pause can keep the preview running, and a playing one stays in mode 6.
        setTouchMode(m_player->IsPlaying() ? kFreezeModeFreeze : kFreezeModeUnlatched, &settings);
        playColdCue(time, settings, reply);
        return true;
    }
    case kCmdPlotTouchUp: {
        int32_t touchId = 0;
        command.getParam(CommandKey::kTouchId, touchId);
        // Play ends only when the last known finger lifts.
        if (!removeTouch(touchId) || m_touchCount > 0)
            return true;
        endFrozenPlay(settings);
        if (m_touchMode == kFreezeModeUnlatched)
            setTouchMode(kFreezeModeFreeze, &settings);
        return true;
    }
    case kCmdFreezeToggle:
        leaveFreeze(kFreezeModeScratch, settings);
        return true;
    case kCmdFreezeButtonUp:
        // An unlatched release ends the freeze and returns to the loop mode if a loop is still
        // active. The latch is cleared in either case, so it covers one release only.
        if (!m_freezeButtonLatched)
            leaveFreeze(m_player->IsLoopActive() ? kFreezeModeLoop : kFreezeModeScratch, settings);
        m_freezeButtonLatched = false;
        return true;
    case kCmdHotCueButtonDown: {
        int index = -1;
        command.getParam(CommandKey::kPad, index);
        if (index < 0 || index >= kPadCount || !m_hardwareColdCues[static_cast<size_t>(index)].set)
            return true;
        // Only the newest button counts as held. After pressing 0 and then 2, releasing 0 changes
        // nothing, and releasing 2 ends the play.
        m_buttonHeld.fill(false);
        m_buttonHeld[static_cast<size_t>(index)] = true;
        // With a grid of 2048 this is 2048 * 3 / 100 = 61 ticks. As the cue snaps to the line at
        // or below, a start rounded slightly low would otherwise land one grid line early.
        const int64_t offset = m_player->TicksToDuration(m_touchGrid * kButtonOffsetPercent / 100);
        playColdCue(m_hardwareColdCues[static_cast<size_t>(index)].start + offset, settings, reply);
        return true;
    }
    case kCmdDeleteHotCue: {
        int index = -1;
        command.getParam(CommandKey::kPad, index);
        if (index < 0 || index >= kPadCount)
            return true;
        // In these modes this command acts as the release of a button; no stored cue is deleted.
        // Play goes on while another button is held.
        m_buttonHeld[static_cast<size_t>(index)] = false;
        if (std::find(m_buttonHeld.begin(), m_buttonHeld.end(), true) != m_buttonHeld.end())
            return true;
        endFrozenPlay(settings);
        if (m_touchMode == kFreezeModeUnlatchedHW)
            setTouchMode(kFreezeModeFreeze, &settings);
        return true;
    }
    case kCmdStripeTouchDown:
    case kCmdStripeTouchMove: {
        int64_t time = 0;
        command.getParam(CommandKey::kTrackTime, time);
        m_viewPosition = std::max<int64_t>(0, time);
        rebuildAroundView(settings);
        return true;
    }
    case kCmdJogTurn: {
        bool shift = false;
        command.getParam(CommandKey::kShift, shift);
        // An unshifted turn is not taken here, so it stays available to other handlers.
        if (!shift)
            return false;
        int steps = 0;
        bool fast = false;
        command.getParam(CommandKey::kSteps, steps);
        command.getParam(CommandKey::kFast, fast);
        const int64_t end = m_player->TicksToTime(m_player->GetLength());
        const int64_t moved = m_viewPosition + static_cast<int64_t>(steps) * (fast ? kJogViewStepFast : kJogViewStep);
        // The inner max keeps the upper bound from falling below 0, which std::clamp does not
        // allow. Three fast steps move the view by 1500000 units, or 150 ms.
        m_viewPosition = std::clamp<int64_t>(moved, 0, std::max<int64_t>(0, end));
        rebuildAroundView(settings);
        return true;
    }
    case kCmdPlotSwipe: {
        if (!settings.masterClock)
            return true;
        bool toFreeze = false;
        command.getParam(CommandKey::Plot::kSwipeRight, toFreeze);
        // Marking the deck as playing first means that lifting the swiping finger, which becomes
        // the only known touch below, will not stop it in frozen mode.
        m_player->MarkPlaying(*settings.masterClock, settings.masterTick, false);
        setTouchMode(toFreeze ? kFreezeModeFreeze : kFreezeModeScratch, &settings);
        m_touches[0] = SliceTouch {};
        command.getParam(CommandKey::kTouchId, m_touches[0].id);
        m_touchCount = 1;
        m_freezeFromLoad = false;
        m_buttonHeld.fill(false);
        return true;
    }
    default:
        return false;
    }
}

} // namespace zo::kesk
