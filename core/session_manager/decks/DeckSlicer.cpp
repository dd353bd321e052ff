// The slicer: the playing loop becomes eight slices in columns over three
// rows. Fingers on the columns and the controller's buttons play the span
// they cover in the touched row's slot mode; lifting the last one releases
// the slice and playback returns to where it would have been.

#include "core/session_manager/decks/DeckSlicer.h"

#include <algorithm>

#include "core/audio/engine/BeatClock.h"
#include "core/effects/EffectNameTables.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/decks/DeckColdCues.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

// Loops the slicer divides: about half a beat to sixteen beats, in ticks.
constexpr int64_t kSlicerMinLoop = 2007;
// Sixteen beats are 65536 ticks and half a beat is 2048, so the bounds leave 409 ticks above and
// 41 below. A loop slightly off either length still divides.
constexpr int64_t kSlicerMaxLoop = 65945;
} // namespace

// The touch list, button states and slice grids live in the cold cues object, which is kept by
// reference and must outlive this one.
DeckSlicer::DeckSlicer(DeckHost& deck, DeckColdCues& coldCues)
    : DeckPart(deck)
    , m_coldCues(coldCues)
{
}

// Moves the fingers now down from the playing list to the ignored one. The ids must be copied
// before the count drops to zero, since the loop reads the list through that count.
void DeckSlicer::ignoreCurrentTouches()
{
    for (int i = 0; i < m_coldCues.getSliceTouchCount(); ++i)
        ignoreTouch(m_coldCues.touches()[i].id);
    m_coldCues.setTouchCount(0);
}

// Once sixteen ids are stored, further ones are dropped silently. Moves of such a finger reach the
// touch handler, but only a pad down adds a touch there, so it still plays nothing.
void DeckSlicer::ignoreTouch(int32_t touchId)
{
    if (m_ignoredCount < kMaxIgnoredTouches)
        m_ignoredTouches[static_cast<size_t>(m_ignoredCount++)] = touchId;
}

// Tells whether the finger is ignored, and drops it from the list only when asked. Moves leave the
// entry in place so that the finger stays ignored until its up or cancel.
bool DeckSlicer::forgetIgnoredTouch(int32_t touchId, bool remove)
{
    const auto end = m_ignoredTouches.begin() + m_ignoredCount;
    const auto found = std::find(m_ignoredTouches.begin(), end, touchId);
    if (found == end)
        return false;
    if (remove) {
        // Closes the gap and keeps the order: with 5, 7, 9 stored, removing 7 leaves 5, 9 and a
        // count of two. Entries past the count are stale and are not searched.
        std::copy(found + 1, end, found);
        --m_ignoredCount;
    }
    return true;
}

// Ignored fingers do not count here, because ignoring them empties the touch list.
bool DeckSlicer::slicerBusy() const
{
    return m_coldCues.getSliceTouchCount() > 0 || m_coldCues.anyButtonHeld();
}

void DeckSlicer::postTwoBeatRange(const DeckSettings& settings)
{
    if (!settings.masterClock)
        return;
    int64_t in = 0;
    int64_t out = 0;
    m_player->GetLoopTimes(*settings.masterClock, in, out);
    UIMessage range = m_deck.deckMessage(kUIMsgLoopRange);
    range.set(UIKey::kStart, in);
    range.set(UIKey::kEnd, out);
    range.set(UIKey::kTwoBeat, true);
    m_deck.queueUIMessage(range);
    // The view is centred on the loop: a loop from 100 to 300 puts it at 200. This is track time,
    // not ticks.
    m_gestures.viewPosition = in + (out - in) / 2;
}

// Can decline without a reply: with no master clock, or a loop length outside the bounds, it
// returns before anything changes and the deck stays in its current mode. Callers that need the
// slicer must check the mode afterwards.
void DeckSlicer::enterSlicerFromLoop(DeckSettings& settings)
{
    if (!settings.masterClock)
        return;
    int64_t in = 0;
    int64_t out = 0;
    m_player->GetLoopTimes(*settings.masterClock, in, out);
    const int64_t inTicks = m_player->TimeToTicks(in);
    const int64_t length = m_player->TimeToTicks(out) - inTicks;
    // Measured in ticks rather than time, so the limits mean the same musical length at any tempo.
    if (length < kSlicerMinLoop || length > kSlicerMaxLoop)
        return;
    m_deck.setTouchMode(kDeckModeSlicer, &settings);
    // Fingers already down do not play slices until lifted.
    ignoreCurrentTouches();
    // Held buttons are cleared like the fingers, so a button pressed before the slicer began
    // counts only after a new press.
    m_coldCues.buttonsHeld().fill(false);
    const int count = DeckColdCues::hasHotCueButtons(settings) ? DeckColdCues::sliceCount(settings) : kPadCount;
    // Whole ticks of the loop's share per slice.
    const auto slice = static_cast<int64_t>(static_cast<double>(length) / kTicksPerBeat / count * kTicksPerBeat);
    // With eight slices a 16384-tick loop gives 2048 ticks each, with four 4096. The fraction is
    // cut: 10001 ticks over eight give 1250, leaving one tick of the loop outside the grid.
    m_coldCues.buildColdCueGrids(settings, inTicks, slice, count, true);
    postTwoBeatRange(settings);
}

// Without a master clock the player is left alone, but the screen is still told and the remembered
// slice is still cleared.
void DeckSlicer::releaseSlices(DeckSettings& settings)
{
    if (settings.masterClock) {
        if (m_player->IsPlaying())
            m_player->ReleaseSlice(*settings.masterClock, settings.masterTick);
        else
            m_player->Stop(*settings.masterClock, settings.masterTick);
    }
    UIMessage message = m_deck.deckMessage(kUIMsgSlicePlay);
    message.set(UIKey::kEnable, false);
    m_deck.queueUIMessage(message);
    // Clearing the remembered slice makes the next plan count as new, so pressing the same slice
    // again after a release plays it again.
    m_lastSliceRow = -1;
    m_lastSliceStart = 0;
    m_lastSliceEnd = 0;
}

// Every change of fingers or buttons ends here: the held state is gathered, planSlices turns it
// into one span and row, and the player hears of it only if that differs from the last one sent.
// Update the touch and button state before calling.
void DeckSlicer::playSlices(DeckSettings& settings)
{
    if (!slicerBusy()) {
        releaseSlices(settings);
        return;
    }
    if (!settings.masterClock)
        return;
    const BeatClock& clock = *settings.masterClock;
    SliceInput input;
    // The input only points into the cold cues' own arrays, so the plan has to be made before
    // anything changes them.
    input.touches
        = std::span<const SliceTouch>(m_coldCues.touches(), static_cast<size_t>(m_coldCues.getSliceTouchCount()));
    input.buttonsHeld = &m_coldCues.buttonsHeld();
    input.screen = &m_coldCues.screen();
    input.hardware = &m_coldCues.hardware();
    input.fourButtons = DeckColdCues::hasHotCueButtons(settings) && DeckColdCues::sliceCount(settings) == 4;
    input.hardwareSlicing = m_hardwareSlicing;
    const SlicePlan plan = planSlices(input);

    int64_t startMoment = settings.masterTick;
    // Quantizing needs both the setting and a synced deck; otherwise the slice starts at the
    // current master tick.
    if (settings.slicerQuantized && m_player->IsSyncOn())
        startMoment = quantizedSliceStart(settings.masterTick);

    // Touches are marked for retrigger when the row mode changes under them, and the mark stays
    // through moves. A new slot mode is therefore committed only after each marked finger has
    // lifted; held buttons do not delay it.
    const bool retriggerPending = std::any_of(
        input.touches.begin(), input.touches.end(), [](const SliceTouch& touch) { return touch.retrigger; });
    // Resetting the row forces the comparison below to differ, so a slice still held is sent again
    // under the newly committed mode.
    if (m_slotModeChanged && !retriggerPending) {
        m_player->CommitSliceSlotMode();
        m_lastSliceRow = -1;
        m_slotModeChanged = false;
    }
    // A finger sliding within one column yields the same span, so the slice is not restarted under
    // it.
    if (plan.row != m_lastSliceRow || plan.start != m_lastSliceStart || plan.end != m_lastSliceEnd) {
        // The touch grid is passed only for an empty span, where start equals end; a real span
        // passes zero.
        m_player->PlaySlice(clock, startMoment, plan.start, plan.end,
            plan.start == plan.end ? m_deck.getTouchGrid() : 0, plan.columns, plan.row);
        if (m_player->IsHeld()) {
            const int64_t playTime = m_deck.currentPlayTime(settings);
            const int32_t slotMode = m_player->GetSliceSlotMode(plan.row);
            // The reversing modes hold at the slice's end.
            const int64_t target = slotMode == 7 || slotMode == 8 ? plan.end : plan.start;
            m_player->ScratchToTime(clock, target, settings.masterTick, m_gestures.keepShadow);
            // Moves the scratch base by the same distance as the playback, so the hand keeps its
            // offset. With a base of 500, a play time of 400 and a slice starting at 1000 it
            // becomes 1100, still 100 ahead.
            m_gestures.scratchBase = plan.start + m_gestures.scratchBase - playTime;
            m_gestures.scratchBaseStale = false;
        }
        UIMessage message = m_deck.deckMessage(kUIMsgSlicePlay);
        message.set(UIKey::kEnable, true);
        message.set(UIKey::kStartColumn, plan.startColumn);
        message.set(UIKey::kEndColumn, plan.endColumn);
        message.set(UIKey::kSlicerRow, plan.row);
        m_deck.queueUIMessage(message);
        m_lastSliceRow = plan.row;
        m_lastSliceStart = plan.start;
        m_lastSliceEnd = plan.end;
    }
    m_deck.postFeatureUsed("slicermode");
}

void DeckSlicer::handleSlicerTouch(const Command& command, DeckSettings& settings)
{
    const int id = command.getType();
    int32_t touchId = 0;
    command.getParam(CommandKey::kTouchId, touchId);
    // A pad down skips this check, so an id used again for a new touch can play. Up and cancel
    // remove the id and still do nothing else, as the finger never played.
    if (id != kCmdSlicerPadDown && forgetIgnoredTouch(touchId, id == kCmdSlicerPadUp || id == kCmdSlicerPadCancel))
        return;
    if (id == kCmdSlicerPadDown) {
        m_deck.countAction(String("Slicer Touch"));
        // Tested before the touch is added, so it asks whether anything was held earlier. A finger
        // that joins held buttons leaves the flag as it was.
        if (!slicerBusy())
            m_hardwareSlicing = false;
    }
    int column = -1;
    command.getParam(CommandKey::Slicer::kColumn, column);
    if (column < 0 || column >= kPadCount)
        return;
    const SliceCell& cell = m_coldCues.screen()[static_cast<size_t>(column)];
    // The cell's middle stands for the whole column, so any point touched in it gives the same
    // time: a cell from 1000 to 1500 gives 1250. Halving before adding keeps the sum from
    // overflowing.
    const int64_t time = cell.end / 2 + cell.start / 2;
    int32_t row = -1;
    command.getParam(CommandKey::Slicer::kRow, row);
    if (id == kCmdSlicerPadDown) {
        m_coldCues.addTouch(SliceTouch { touchId, time, row, false });
    } else {
        // A move or lift of an unknown finger changes no touch, yet the slices are still evaluated
        // below.
        SliceTouch* found = m_coldCues.findTouch(touchId);
        if (found && id == kCmdSlicerPadMove) {
            found->time = time;
            found->row = row;
        } else if (found) {
            m_coldCues.removeTouch(touchId);
        }
    }
    playSlices(settings);
}

bool DeckSlicer::handleSlicerCommand(Command& command, DeckSettings& settings, Command& reply)
{
    const int id = command.getType();
    if (m_deck.getTouchMode() == kDeckModeLoop && (id == kCmdFreezeToggle || id == kCmdFreezeButtonUp)) {
        // The latch is read before it is cleared, because it swallows exactly one button release.
        // Stripe navigation sets it when cancelled, so that the release of the cancelling press
        // does not switch modes.
        const bool latched = id == kCmdFreezeButtonUp && m_gestures.freezeButtonLatched;
        if (id == kCmdFreezeButtonUp)
            m_gestures.freezeButtonLatched = false;
        if (!latched)
            enterSlicerFromLoop(settings);
        return true;
    }
    if (m_deck.getTouchMode() != kDeckModeSlicer)
        return false;

    switch (id) {
    case kCmdSlicerPadDown:
    case kCmdSlicerPadMove:
    case kCmdSlicerPadUp:
    case kCmdSlicerPadCancel:
        handleSlicerTouch(command, settings);
        return true;
    case kCmdSlicerReleaseAll:
        // Fingers still on the pads must lift before they play again. Held buttons are untouched,
        // so playback is released only if none is down.
        ignoreCurrentTouches();
        playSlices(settings);
        return true;
    case kCmdHotCueButtonDown:
    case kCmdDeleteHotCue: {
        int index = -1;
        command.getParam(CommandKey::kPad, index);
        if (index < 0 || index >= kPadCount)
            return true;
        // Must run before the button is recorded below, or the slicer would already look busy and
        // the flag would never be set.
        if (id == kCmdHotCueButtonDown && !slicerBusy())
            m_hardwareSlicing = true;
        // In this mode the delete command acts as the button's release: it clears the held state
        // and deletes no cue here.
        m_coldCues.buttonsHeld()[static_cast<size_t>(index)] = id == kCmdHotCueButtonDown;
        if (id == kCmdDeleteHotCue && !slicerBusy())
            m_hardwareSlicing = false;
        playSlices(settings);
        return true;
    }
    case kCmdSlicerRowMode: {
        int rowMode = -1;
        command.getParam(CommandKey::Slicer::kRowMode, rowMode);
        // The index comes from the screen or a script: only the table's rows.
        if (rowMode >= 0 && rowMode < kSlicerRowModeCount) {
            const SlicerRowMode& row = slicerRowModes()[rowMode];
            for (int32_t slot = 0; slot < 3; ++slot)
                m_player->SetSliceSlotMode(slot, row.rowModes[slot]);
            reply = command;
            reply.setParam(CommandKey::kDeckPosition, m_player->GetDeckIndex());
            // Only noted here; the commit waits for a later playSlices, which finds no marked
            // finger left.
            m_slotModeChanged = true;
            for (int i = 0; i < m_coldCues.getSliceTouchCount(); ++i)
                m_coldCues.touches()[i].retrigger = true;
        }
        UIMessage message = m_deck.deckMessage(kUIMsgSlicerRowMode);
        message.set(UIKey::kIntValue, rowMode);
        m_deck.queueUIMessage(message);
        return true;
    }
    case kCmdStripeTouchDown:
    case kCmdStripeTouchMove:
    case kCmdStripeTouchUp: {
        // A stripe touch is taken but has no effect while slices are held, so it cannot pull the
        // deck away from them.
        if (slicerBusy())
            return true;
        int64_t time = 0;
        command.getParam(CommandKey::kTrackTime, time);
        m_deck.clampToTrack(time, 0.0f);
        if (id == kCmdStripeTouchUp) {
            if (!m_player->IsPlaying())
                m_player->SetPosition(m_gestures.viewPosition);
            return true;
        }
        m_gestures.viewPosition = time;
        // A playing deck keeps its position and goes to stripe navigation, where the target is
        // picked. A stopped one leaves the loop and enters freeze mode instead.
        if (m_player->IsPlaying()) {
            m_deck.setTouchMode(kDeckModeStripe, &settings);
            releaseSlices(settings);
            m_deck.markPressedButtonsActed();
            m_deck.postFeatureUsed("stripenavigate");
            return true;
        }
        m_deck.leaveLoop(settings);
        m_deck.setTouchMode(kDeckModeFreeze, &settings);
        if (id == kCmdStripeTouchMove) {
            m_player->SetPosition(m_gestures.viewPosition);
        } else {
            releaseSlices(settings);
            m_deck.markPressedButtonsActed();
            m_deck.postFeatureUsed("stripenavigate");
        }
        return true;
    }
    case kCmdFreezeToggle:
        m_deck.setTouchMode(kDeckModeLoop, &settings);
        releaseSlices(settings);
        m_deck.markPressedButtonsActed();
        return true;
    // Scrolling moves only the view; the player's position is unchanged.
    case kCmdPlotScrollTo: {
        int64_t time = 0;
        command.getParam(CommandKey::kTrackTime, time);
        m_deck.clampToTrack(time, 0.0f);
        m_gestures.viewPosition = time;
        return true;
    }
    case kCmdFreezeButtonUp:
        // A latched release only clears the latch and stays in the slicer; an unlatched one
        // returns to the loop.
        if (!m_gestures.freezeButtonLatched) {
            m_deck.setTouchMode(kDeckModeLoop, &settings);
            releaseSlices(settings);
            m_deck.markPressedButtonsActed();
            m_gestures.freezeFromLoad = false;
        }
        m_gestures.freezeButtonLatched = false;
        return true;
    case kCmdSetSlicerEnabled:
        postTwoBeatRange(settings);
        return true;
    default:
        return false;
    }
}

} // namespace zo::kesk
