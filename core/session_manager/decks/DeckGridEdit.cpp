// Beat-grid editing: the waveform is dragged under the fixed grid and the
// controller's buttons halve, double or reset the tempo, fix a beat or lock
// the grid. The drag is kept as a grid offset and handed to the session,
// which moves the track's grid; a locked grid takes no drags.

#include "core/session_manager/decks/DeckGridEdit.h"

#include <cmath>
#include <vector>

#include "core/playback/ClipData.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::UIMessage;

namespace {

// Offsets up to 10 ms are not worth a grid change (100 ns units).
constexpr int64_t kMinCommittedOffset = 100000;
// Half a bar is the margin by which the view may pass either end of the track, and it is also what
// puts a stripe target in the middle of its bar.
constexpr int64_t kHalfBar = 8192; // ticks
constexpr int64_t kBar = 16384; // ticks
// A jog step drags the grid by 1/3000 s, twice that when fast.
constexpr double kJogStepsPerSecond = 200.0 * 15.0;
// Track time counts 100 ns units, so 1 s is 10,000,000.
constexpr double kGridTimeUnitsPerSecond = 10000000.0;
} // namespace

DeckGridEdit::DeckGridEdit(DeckHost& deck)
    : DeckPart(deck)
{
}

// Only the first clip's tempo counts. A failed read or an empty clip list gives false, so it does
// not keep the deck out of grid editing.
bool DeckGridEdit::hasZeroTempo() const
{
    std::vector<ClipData> clips;
    return m_player->GetClipData(clips) && !clips.empty() && clips.front().bpm == 0.0f;
}

// The view may pass either end by less than half a bar, both limits excluded. With a margin of 1 s
// and a 200 s track, times above -1 s and below 201 s pass. A deck without clips refuses every
// time. Callers drop a refused move whole instead of shortening it.
bool DeckGridEdit::viewCanMoveTo(int64_t time) const
{
    const int64_t margin = m_player->TicksToDuration(kHalfBar);
    return time + margin > 0 && m_player->GetClipCount() > 0
        && time < margin + m_player->TicksToTime(m_player->GetLength());
}

// The position is sent under kDeckId in both messages. It is the deck's index or the position a
// command carried, not the GetDeckId value used in the replies.
void DeckGridEdit::postGridEditFlags(int position, int value)
{
    UIMessage flag(kUIMsgGridEditFlag);
    flag.set(UIKey::kDeckId, position);
    flag.set(UIKey::kIntValue, value);
    m_deck.queueUIMessage(flag);
    UIMessage pads(kUIMsgGridEditPadState);
    pads.set(UIKey::kDeckId, position);
    // The pads take 2 where the flag is 1, so the two messages must not share one value.
    pads.set(UIKey::kIntValue, value == 0 ? 0 : 2);
    m_deck.queueUIMessage(pads);
}

// A refusal here is silent: handleGridEditCommand still reports the command as taken and the mode
// stays as it was.
void DeckGridEdit::enterGridEdit(const Command& command, DeckSettings& settings)
{
    const int mode = m_deck.getTouchMode();
    if (hasZeroTempo())
        return;
    // The stripe switches over at once, so the held check, the saved view and the flags below do
    // not apply to it.
    if (mode == kDeckModeStripe) {
        if (m_deck.getPreviousTouchMode() == kDeckModeOpenLoop)
            m_deck.queueUIMessage(m_deck.deckMessage(kUIMsgDeckRefresh));
        m_deck.setTouchMode(kDeckModeGridEdit, &settings);
        return;
    }
    // A held scratch still owns the play position, so editing has to wait until it is let go.
    if ((mode == kDeckModeScratch || mode == kDeckModeOpenLoop) && m_player->IsHeld())
        return;
    // This is a range test on the mode values, so a mode placed between these two would also save
    // its view here. leaveGridEdit puts the view back only when the previous mode is freeze.
    if (mode >= kDeckModeFreeze && mode <= kDeckModeSlicer) {
        m_gridEditReturnView = m_gestures.viewPosition;
        if (mode == kDeckModeSlicer) {
            m_deck.slicing().releaseSlices(settings);
            // These buttons were pressed for slices. Marked as acted, they swallow their release
            // instead of acting on it in the new mode.
            m_deck.markPressedButtonsActed();
        } else {
            // A pending rebuild of the freeze grids is called off while editing; leaveGridEdit
            // asks for it again.
            m_gestures.freezeFromLoad = false;
        }
    }
    int position = m_player->GetDeckIndex();
    // In these two modes the command's own deck position is asked for, with the player's index as
    // the default.
    if (mode == kDeckModeScratch || mode == kDeckModeOpenLoop)
        command.getParam(CommandKey::kDeckPosition, position);
    postGridEditFlags(position, 1);
    m_deck.setTouchMode(kDeckModeGridEdit, &settings);
}

// Goes back to the mode the edit was entered from and hands over the remaining drag. Unlike
// kCmdGridOffsetCommit, it sends any offset other than zero, however small, and sets no commit
// mark.
void DeckGridEdit::leaveGridEdit(DeckSettings& settings, Command& reply)
{
    if (m_deck.getPreviousTouchMode() == kDeckModeFreeze) {
        m_gestures.viewPosition = m_gridEditReturnView;
        m_gestures.freezeFromLoad = true; // the next touch-grid change rebuilds the frozen grid
    }
    // The checks above need the previous mode as it was during the edit, so they come before this
    // switch. From here on getTouchMode gives the restored mode.
    m_deck.setTouchMode(m_deck.getPreviousTouchMode(), &settings);
    postGridEditFlags(m_player->GetDeckIndex(), 0);
    reply = Command(kCmdReplyTapOrFixBeat);
    reply.setDeckId(static_cast<int>(m_player->GetDeckId()));
    if (m_gridOffset != 0)
        reply.setParam(CommandKey::kTouchOffset, m_gridOffset);
    // enterGridEdit released the slices, so the slicer has to be started again, and only once its
    // mode is back.
    if (m_deck.getTouchMode() == kDeckModeSlicer)
        m_deck.slicing().enterSlicerFromLoop(settings);
}

void DeckGridEdit::pressGridEditButton(const Command& command, Command& reply)
{
    int button = -1;
    bool shift = false;
    command.getParam(CommandKey::kPad, button);
    command.getParam(CommandKey::kShift, shift);
    // On a locked grid only shift with button 3 gets through, as that is the button that sends the
    // lock command itself.
    if (m_deck.isGridLocked() && !(shift && button == 3))
        return;
    if (shift) {
        // The button number is the index: 0 halves, 1 doubles, and 2 sends -1, which is no
        // multiplier but the mark for a reset.
        static constexpr float kFactors[] = { 0.5f, 2.0f, -1.0f };
        if (button >= 0 && button < 3) {
            int position = 0;
            command.getParam(CommandKey::kDeckPosition, position);
            reply = Command(kCmdReplyDeckValue);
            reply.setDeckId(static_cast<int>(m_player->GetDeckId()));
            reply.setParam(CommandKey::GridEdit::kFactor, kFactors[button]);
            reply.setParam(CommandKey::kDeckPosition, position);
        } else if (button == 3) {
            reply = Command(kCmdLockBeatgrid);
            reply.setDeckId(static_cast<int>(m_player->GetDeckId()));
        }
    } else if (button >= 0 && button <= 3) {
        reply = Command(kCmdReplyTapOrFixBeat);
        reply.setDeckId(static_cast<int>(m_player->GetDeckId()));
        reply.setParam(CommandKey::GridEdit::kBeat, button);
    }
}

// Adds a turn to the pending drag and moves the view with it. Where the view would pass its margin
// it stays put, while the offset still takes the turn.
void DeckGridEdit::jogGridOffset(const Command& command)
{
    int steps = 0;
    bool fast = false;
    command.getParam(CommandKey::kSteps, steps);
    command.getParam(CommandKey::kFast, fast);
    // 30 slow steps are 0.01 s or 100,000 units, 30 fast ones 200,000. The slow 30 just miss a
    // commit, which needs more than 100,000.
    const double seconds = steps / kJogStepsPerSecond * (fast ? 2.0 : 1.0);
    const auto moved = static_cast<int64_t>(std::llround(seconds * kGridTimeUnitsPerSecond));
    m_gridOffset += moved;
    if (viewCanMoveTo(m_gestures.viewPosition + moved))
        m_gestures.viewPosition += moved;
}

// Outside grid editing just the pad mode command is looked at, and it enters the edit; inside, the
// same command leaves it. True means the command was taken, even where a locked grid or a refused
// move let it change nothing.
bool DeckGridEdit::handleGridEditCommand(Command& command, DeckSettings& settings, Command& reply)
{
    const int id = command.getType();
    if (m_deck.getTouchMode() != kDeckModeGridEdit) {
        if (id != kCmdDeckPadModeRefresh || m_deck.getTouchMode() == kDeckModeHeldLoop
            || m_deck.getTouchMode() == kDeckModeHeldLoopUndocked || m_deck.getTouchMode() == kDeckModeFrozenSetCue)
            return false;
        enterGridEdit(command, settings);
        return true;
    }

    int32_t touchId = 0;
    const bool hasTouchId = command.getParam(CommandKey::kTouchId, touchId);
    // Both ids start at 0, so without the hasTouchId test a command that carries no touch id would
    // pass for a touch already taken.
    const bool ownTouch = hasTouchId && touchId == m_gestures.ownTouchId;
    int64_t touch = 0;
    const bool hasTouch = command.getParam(CommandKey::kTouchOffset, touch);
    switch (id) {
    case kCmdDeckAction65: {
        int steps = 0;
        command.getParam(CommandKey::kSteps, steps);
        // Each step is four beats. The cast comes first so that the product is worked out in 64
        // bits.
        const int64_t moved = m_player->TicksToDuration(static_cast<int64_t>(steps) * 4 * kTicksPerBeat);
        if (viewCanMoveTo(m_gestures.viewPosition + moved))
            m_gestures.viewPosition += moved;
        return true;
    }
    case kCmdGridOffsetCommit:
        // A small offset is kept, not dropped, so several small turns add up until a later commit
        // sends them. An active finger drag holds the commit back too.
        if (m_deck.isGridLocked() || m_gridTouchActive || std::llabs(m_gridOffset) <= kMinCommittedOffset)
            return true;
        reply = Command(kCmdReplyTapOrFixBeat);
        reply.setDeckId(static_cast<int>(m_player->GetDeckId()));
        reply.setParam(CommandKey::kTouchOffset, m_gridOffset);
        reply.setParam(CommandKey::GridEdit::kCommit, true);
        // The session has this part now; left in place, it would be sent again with the next
        // commit.
        m_gridOffset = 0;
        return true;
    case kCmdPlotScratchStart:
        if (m_deck.isGridLocked())
            return true;
        m_gridTouchActive = true;
        m_gestures.scratchBase = m_gestures.viewPosition;
        m_gestures.scratchBaseStale = false;
        return true;
    case kCmdPlotScratchMove:
    case kCmdPlotTapRange:
        if (m_deck.isGridLocked() || ownTouch)
            return true;
        // The touch offset is measured from the start of the drag, so moves replace each other and
        // do not add up. From a base of 50,000,000, offsets of -2,000,000 and then -3,000,000 give
        // 48,000,000 and 47,000,000.
        m_gestures.viewPosition = m_gestures.scratchBase + touch;
        m_deck.clampToTrack(m_gestures.viewPosition, 2.0f);
        if (id == kCmdPlotTapRange) {
            // A flick: the session takes a tempo from it or shifts the grid.
            reply = command;
            // The reply is a copy of the command with another type, so the flick's own parameters
            // travel on to the session.
            reply.setType(kCmdReplyTapOrFixBeat);
            m_gridTouchActive = false;
        }
        return true;
    case kCmdPlotTouchUpAt: {
        if (m_deck.isGridLocked())
            return true;
        reply = Command(kCmdReplyTapOrFixBeat);
        reply.setDeckId(static_cast<int>(m_player->GetDeckId()));
        int beat = 0;
        // The offset wins over the beat, and the beat is read only when no offset came.
        if (hasTouch)
            reply.setParam(CommandKey::kTouchOffset, touch);
        else if (command.getParam(CommandKey::GridEdit::kBeat, beat))
            reply.setParam(CommandKey::GridEdit::kBeat, beat);
        return true;
    }
    case kCmdPlotTouchEnd:
        reply = command;
        reply.setType(kCmdReplyTapFromTimes);
        // Later moves and taps with this id are then ignored by the ownTouch test above.
        m_gestures.ownTouchId = touchId;
        return true;
    case kCmdStripeTouchDown:
    case kCmdStripeTouchMove: {
        int64_t time = 0;
        command.getParam(CommandKey::kTrackTime, time);
        int64_t bar = 0;
        m_player->SetPositionSnapped(time, kBar, false, bar);
        // The view is centred on the bar: a bar starting at tick 32,768 puts it at tick 40,960.
        const int64_t view = m_player->TicksToTime(bar + kHalfBar);
        if (viewCanMoveTo(view))
            m_gestures.viewPosition = view;
        return true;
    }
    case kCmdDeckPadModeRefresh:
    case kCmdBeatgridEditDone:
        leaveGridEdit(settings, reply);
        return true;
    case kCmdPlotScrollTo:
        command.getParam(CommandKey::kTrackTime, m_gestures.viewPosition);
        // The base moves along, so the next drag move is measured from the new view and does not
        // pull it back.
        m_gestures.scratchBase = m_gestures.viewPosition;
        m_gestures.scratchBaseStale = false;
        return true;
    case kCmdHotCueButtonDown:
        pressGridEditButton(command, reply);
        return true;
    case kCmdFreezeButtonUp:
        m_gestures.freezeButtonLatched = false;
        return true;
    case kCmdJogTurn:
        if (!m_deck.isGridLocked())
            jogGridOffset(command);
        return true;
    default:
        return false;
    }
}

} // namespace zo::kesk
