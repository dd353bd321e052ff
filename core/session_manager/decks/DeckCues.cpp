// The deck's transport buttons, the cue button and the hot-cue pads and
// buttons, and the set-cue mode in which a held empty pad waits for a touch
// on the waveform.

#include "core/session_manager/decks/DeckCues.h"

#include "core/audio/engine/BeatClock.h"
#include "core/playback/DeckPlayPosition.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/DateTime.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// A bar in ticks serves two ends here: the distance before the first downbeat at which a restart
// begins, and the quantize setting that jumpToHotCue recognises as a whole bar.
constexpr int64_t kPadsTicksPerBar = 16384;
// Loop cues of this length (ticks) rebuild the slicer when jumped to in
// the freeze and slicer modes.
constexpr int64_t kPadsMinSlicerLoop = 2007;
// Both limits are inclusive: a loop of 16384 ticks opens the slicer, while one of 2006 or 65946
// ticks only moves the frozen view to the cue.
constexpr int64_t kPadsMaxSlicerLoop = 65945;

// Serves for command ids as well as touch modes, since both are plain integers. An empty list
// gives false.
bool padModeIn(int mode, std::initializer_list<int> modes)
{
    for (int m : modes)
        if (m == mode)
            return true;
    return false;
}

// The test relies on the numeric order of the mode constants, so a mode inserted between these two
// counts as frozen here and in the same range test of DeckFreeze.
bool isFrozenPadMode(int mode)
{
    return mode >= kDeckModeFreeze && mode <= kDeckModeFrozenUnlatchedHW;
}
} // namespace

DeckCues::DeckCues(DeckHost& deck)
    : DeckPart(deck)
{
}

void DeckCues::playFromCueHold(const BeatClock& master, int64_t tick)
{
    m_player->MarkPlaying(master, tick, m_deck.getTouchMode() == kDeckModeSlicer);
}

// The set-cue mode is asked first because it gives the same pad commands another meaning: there a
// pad release ends the mode instead of reaching handleHotCuePad. A true result means the command
// is used up, even when the mode or a missing clock made it do nothing.
bool DeckCues::handleCueCommand(Command& command, DeckSettings& settings, Command& reply)
{
    const int id = command.getType();
    const int mode = m_deck.getTouchMode();
    if (mode == kDeckModeFrozenSetCue)
        return handleFrozenSetCueMode(command, settings, reply);
    if (id == kCmdRestartTrack) {
        // In these modes the press is swallowed: it counts as handled but neither moves the deck
        // nor fills the reply.
        if (padModeIn(mode, { 3, 4, 10 }))
            return true;
        // The stripe navigation's own use of the button comes with it.
        if (mode != kDeckModeStripe)
            pressCueButton(command, settings, reply);
        return true;
    }
    // This command is the release of the cue button. A press that leaves a loop or a frozen mode
    // switches to scratch mode first, so its release finds a mode that acts.
    if (id == kCmdDeckJumpPosition) {
        if (padModeIn(mode, { kDeckModeScratch, kDeckModeOpenLoop }))
            releaseCueButton(settings, reply);
        return true;
    }
    // The range test needs the hot-cue ids to be numbered between these two.
    if (id < kCmdHotCuePadDown || id > kCmdDeleteHotCue)
        return false;
    // Each mode takes only some of the ids. The frozen modes leave out the button press and
    // kCmdDeleteHotCue, because DeckFreeze plays and releases its cold cues with those two. The
    // slicer leaves out the held pad, so set-cue mode cannot be opened from there.
    bool taken = false;
    if (padModeIn(mode, { kDeckModeScratch, kDeckModeOpenLoop, kDeckModeLoop }))
        taken = true;
    else if (mode == kDeckModeStripe)
        taken = padModeIn(id, { kCmdHotCuePadDown, kCmdHotCuePadHeld, kCmdHotCueButtonDown, kCmdDeleteHotCue });
    else if (isFrozenPadMode(mode))
        taken = padModeIn(
            id, { kCmdHotCuePadDown, kCmdHotCuePadHeld, kCmdHotCuePadUp, kCmdHotCueSetCancel, kCmdHotCuePadCancel });
    else if (mode == kDeckModeSlicer)
        taken = padModeIn(id, { kCmdHotCuePadDown, kCmdHotCuePadUp, kCmdHotCueSetCancel });
    if (!taken)
        return false;
    // Counted before the pad is looked up, so a press on an empty pad counts too.
    if (id == kCmdHotCuePadDown || id == kCmdHotCuePadHeld)
        m_deck.countAction("Play Hot Cue");
    handleHotCuePad(command, settings, reply);
    return true;
}

void DeckCues::pressCueButton(Command& command, DeckSettings& settings, Command& reply)
{
    if (!settings.masterClock)
        return;
    const BeatClock& clock = *settings.masterClock;
    const int mode = m_deck.getTouchMode();
    bool shift = false;
    command.getParam(CommandKey::kShift, shift);
    if (shift) {
        // While the deck is held, the restart is a scratch to time 0 and play is not stopped. The
        // current time has to be read before the move, since the scratch base shifts by the
        // distance travelled: from 5000000 to 0 the base drops by 5000000.
        if (m_player->IsHeld() && !isFrozenPadMode(mode)) {
            const int64_t before = m_deck.currentPlayTime(settings);
            m_player->ScratchToTime(clock, 0, settings.masterTick, m_gestures.keepShadow);
            m_gestures.scratchBase -= before;
            m_gestures.scratchBaseStale = false;
            return;
        }
        // Read before Stop, because the answer decides below whether the deck starts again or is
        // only repositioned.
        const bool playing = m_player->IsPlaying();
        zo::logger::Logger::instance().logf("Restart Track\n");
        m_player->Stop(clock, settings.masterTick);
        if (mode == kDeckModeLoop || mode == kDeckModeSlicer) {
            m_deck.leaveLoop(settings);
            m_deck.setTouchMode(kDeckModeScratch);
            m_deck.scratching().reanchorScratch(settings, false);
        }
        // One bar before the first downbeat, unless the downbeat is within
        // a beat of the start.
        const int64_t restart = m_player->TicksToTime(-kTicksPerBeat) < 1 ? m_player->TicksToTime(0)
                                                                          : m_player->TicksToTime(-kPadsTicksPerBar);
        // A playing deck restarts through the reply, with no grid, snapping or phase matching, so
        // it begins exactly at the restart time. The play is not momentary, so it does not hang on
        // the button. A stopped deck just gets the new position and no reply.
        if (playing) {
            reply = Command(kCmdCueAction);
            reply.setDeckId(static_cast<int>(m_player->GetDeckId()));
            reply.setParam(CommandKey::kGridBeats, 0.0f);
            reply.setParam(CommandKey::kLoopBeats, 0.0f);
            reply.setParam(CommandKey::kTrackTime, restart);
            reply.setParam(CommandKey::Cue::kSnapToNearest, false);
            reply.setParam(CommandKey::Cue::kMomentary, false);
            reply.setParam(CommandKey::Cue::kPhaseToGrid, false);
            reply.setParam(CommandKey::Cue::kKeepShadow, false);
        } else {
            m_player->SetPosition(restart);
        }
        // Tells releaseCueButton that this press is complete; otherwise the release would go on to
        // ask for a stop.
        m_restartDone = true;
        return;
    }
    if (!padModeIn(mode, { kDeckModeScratch, kDeckModeOpenLoop, kDeckModeLoop, 6, 7, 8, kDeckModeSlicer }))
        return;
    bool setHere = false;
    command.getParam(CommandKey::Cue::kSetCueHere, setHere);
    // The reply goes out whether the press sets the cue or plays from it. Only the setting case
    // adds kForce, which is true when the command asked for the cue here and false when there was
    // simply no floating cue yet. That case also returns before the mode changes below.
    reply = Command(kCmdReplyQuantizedStart);
    reply.setDeckId(static_cast<int>(m_player->GetDeckId()));
    if (setHere || !m_player->IsFloatingCueSet()) {
        m_cueSetOnPress = true;
        reply.setParam(CommandKey::Cue::kForce, setHere);
        return;
    }
    if (mode == kDeckModeLoop || mode == kDeckModeSlicer) {
        m_deck.leaveLoop(settings);
        m_deck.setTouchMode(kDeckModeScratch);
        m_deck.scratching().reanchorScratch(settings, false);
    } else if (isFrozenPadMode(mode)) {
        m_deck.setTouchMode(kDeckModeScratch);
        // Only buttons in the plain pressed state become acted ones; an edit press keeps its
        // state, which the deletion on release depends on.
        for (int32_t& state : m_deck.buttonStates())
            if (state == DeckHost::kPadPressed)
                state = DeckHost::kPadActed;
        // A playing deck in Drift goes back from its cold cue, a stopped deck has its preview
        // ended, and a deck playing without Drift carries on untouched.
        if (m_player->IsPlaying() && m_player->IsDriftModeOn())
            m_player->EndDrift(clock, settings.masterTick, false);
        else if (!m_player->IsPlaying())
            m_player->Stop(clock, settings.masterTick);
    }
}

void DeckCues::releaseCueButton(DeckSettings& settings, Command& reply)
{
    // When the mode before this one was the stripe, only a momentary play gives the release
    // something to end.
    if (m_deck.getPreviousTouchMode() == kDeckModeStripe && !m_player->IsMomentary())
        return;
    // The press already did its work by restarting or setting the cue. Both flags are cleared here
    // so that they cover one release only.
    if (m_restartDone || m_cueSetOnPress) {
        m_restartDone = false;
        m_cueSetOnPress = false;
        return;
    }
    // A momentary play ends where it began: the deck stops first and is then put back on the
    // floating cue. Without a master clock only the position is restored.
    if (m_player->IsMomentary()) {
        if (settings.masterClock)
            m_player->Stop(*settings.masterClock, settings.masterTick);
        m_player->SetPosition(m_player->GetFloatingCue().m_position);
        return;
    }
    reply = Command(kCmdReplyStopAt);
    reply.setDeckId(static_cast<int>(m_player->GetDeckId()));
}

void DeckCues::handleHotCuePad(Command& command, DeckSettings& settings, Command& reply)
{
    const int id = command.getType();
    // The default of -1 makes a command without a pad number fail the range check, which also
    // protects the array indexing below.
    int32_t pad = -1;
    command.getParam(CommandKey::kPad, pad);
    if (pad < 0 || pad >= kPadCount)
        return;
    const auto index = static_cast<size_t>(pad);
    CuePoint* cue = nullptr;
    const bool hasCue = m_player->FindHotCue(pad, cue);
    if (!hasCue && !m_deck.holdsTrack()) {
        // No track to keep a new cue in: it would be lost with the deck. A
        // track still loading holds the cue.
        m_pendingHotCue = -1;
        // The early return skips the normal release code, so the pressed state is cleared here.
        // Pads and buttons keep separate states, and kCmdDeleteHotCue is the release on the button
        // side.
        if (id == kCmdHotCuePadUp || id == kCmdHotCuePadCancel)
            m_deck.padStates()[index] = DeckHost::kPadIdle;
        else if (id == kCmdDeleteHotCue)
            m_deck.buttonStates()[index] = DeckHost::kPadIdle;
        else if (id == kCmdHotCuePadDown || id == kCmdHotCueButtonDown)
            zo::logger::Logger::instance().logf(
                "Hot cue pad %d on deck %u: the deck holds no track\n", pad, m_player->GetDeckId());
        return;
    }
    switch (id) {
    case kCmdHotCuePadDown: {
        bool edit = false;
        command.getParam(CommandKey::Cue::kPadEdit, edit);
        // An edit press does nothing yet, as deletion waits for the release. On an empty pad the
        // call only notes the play time.
        if (!edit)
            jumpToHotCue(pad, settings, reply);
        break;
    }
    case kCmdHotCuePadHeld:
        if (hasCue)
            break;
        m_pendingHotCue = pad;
        // The view is placed at the play position unless the deck is already frozen or in the
        // stripe mode, where the present view is kept. This must come before the mode change,
        // since it tests the old mode.
        if (m_deck.getTouchMode() != kDeckModeStripe && !isFrozenPadMode(m_deck.getTouchMode()))
            m_gestures.viewPosition = m_deck.currentPlayTime(settings);
        m_deck.setTouchMode(kDeckModeFrozenSetCue);
        m_deck.postFeatureUsed("freezecue");
        break;
    case kCmdHotCuePadUp:
    case kCmdHotCuePadCancel:
    case kCmdDeleteHotCue: {
        // One path serves the release of pads and buttons. They differ in the parameter that
        // signals editing and in the state array that is read and reset.
        const bool buttons = id == kCmdDeleteHotCue;
        bool edit = false;
        command.getParam(buttons ? CommandKey::kShift : CommandKey::Cue::kPadEdit, edit);
        int32_t& state = buttons ? m_deck.buttonStates()[index] : m_deck.padStates()[index];
        // Deletion needs the edit flag at the release and an edit state left by the press. Letting
        // go of a normal press with the edit key down therefore deletes nothing.
        const bool deleting = edit && state == DeckHost::kPadPressedEdit;
        if (deleting) {
            m_player->DeleteHotCue(pad);
            reply = Command(kCmdReplySaveCues);
            reply.setDeckId(static_cast<int>(m_player->GetDeckId()));
            m_deck.queueUIMessage(m_deck.deckMessage(kUIMsgDeckRefresh));
        }
        state = DeckHost::kPadIdle;
        // Looked up again because the deletion above may have removed the cue, which makes hasCue
        // out of date. An empty pad gets its cue here, on release, unless the press was cancelled
        // or was an edit.
        if (m_player->FindHotCue(pad, cue))
            releaseHotCue(pad, settings);
        else if (!deleting && id != kCmdHotCuePadCancel && !edit)
            setHotCueAtPosition(pad, command, settings, reply);
        break;
    }
    case kCmdHotCueSetCancel:
        m_pendingHotCue = -1;
        break;
    case kCmdHotCueButtonDown: {
        bool shift = false;
        command.getParam(CommandKey::kShift, shift);
        // A shifted press waits for the release, where the deletion happens. Unlike a pad, a
        // button sets an empty cue at once on the press.
        if (shift)
            break;
        if (hasCue)
            jumpToHotCue(pad, settings, reply);
        else
            setHotCueAtPosition(pad, command, settings, reply);
        break;
    }
    default:
        break;
    }
}

void DeckCues::jumpToHotCue(int32_t pad, DeckSettings& settings, Command& reply)
{
    CuePoint* cue = nullptr;
    if (!m_player->FindHotCue(pad, cue)) {
        // Set-cue mode falls back on this time when the touch brings no track time of its own.
        m_emptyPadTime = m_deck.currentPlayTime(settings);
        return;
    }
    if (!settings.masterClock)
        return;
    const BeatClock& clock = *settings.masterClock;
    // The latest pad wins: with pad 2 held and pad 5 then pressed, lifting 2 does nothing and
    // lifting 5 ends the preview.
    m_activeHotCue = pad;
    const int64_t cueTime = cue->m_position;
    if (m_player->IsHeld()) {
        const int64_t before = m_deck.currentPlayTime(settings);
        m_player->ScratchToTime(clock, cueTime, settings.masterTick, m_gestures.keepShadow);
        // The base moves with the jump so that the drag continues from the cue. With the cue at
        // 300000000 and play at 295000000 it grows by 5000000.
        m_gestures.scratchBase += cueTime - before;
        m_gestures.scratchBaseStale = false;
        return;
    }
    // A bar counts as one beat for cue jumps.
    float quantizeBeats = 0.0f;
    // With sync off the jump is not quantized and stays at 0 beats. A setting of half of
    // kTicksPerBeat gives 0.5.
    if (m_player->IsSyncOn())
        quantizeBeats = settings.defaultBeatQuantize == kPadsTicksPerBar
            ? 1.0f
            : static_cast<float>(settings.defaultBeatQuantize) / static_cast<float>(kTicksPerBeat);
    const bool loopCue = cue->m_type == kCuePointLoop;
    const int64_t loopTicks = cue->m_loopLengthTicks;
    const int64_t loopTime = cue->m_loopLength;
    reply = Command(kCmdCueAction);
    reply.setDeckId(static_cast<int>(m_player->GetDeckId()));
    reply.setParam(CommandKey::kGridBeats, quantizeBeats);
    reply.setParam(CommandKey::kLoopBeats, static_cast<float>(loopTicks) / static_cast<float>(kTicksPerBeat));
    reply.setParam(CommandKey::kTrackTime, cueTime);
    reply.setParam(CommandKey::Cue::kSnapToNearest, true);
    reply.setParam(CommandKey::Cue::kMomentary, true);
    reply.setParam(CommandKey::Cue::kPhaseToBar, true);
    reply.setParam(CommandKey::Cue::kKeepShadow, m_player->IsDriftModeOn());

    // The mode is read once, and the branches below test this value even after they have set a new
    // one.
    const int mode = m_deck.getTouchMode();
    if (mode != kDeckModeFreeze) {
        UIMessage jump = m_deck.deckMessage(kUIMsgCueJump);
        jump.set(UIKey::kStart, cueTime);
        if (loopCue)
            jump.set(UIKey::kEnd, cueTime + loopTime);
        m_deck.queueUIMessage(jump);
    }
    // Slices are released before the loop is replaced or left below.
    if (m_player->IsSlicing())
        m_deck.slicing().releaseSlices(settings);
    if (loopCue) {
        // In freeze and slicer modes the loop is set on the player right away. In other modes only
        // the touch mode changes here, and the loop length travels in the reply.
        if (mode == kDeckModeFreeze || mode == kDeckModeSlicer) {
            m_player->SetLoopFromTimes(clock, settings.masterTick, cueTime, cueTime + loopTime, false);
            m_deck.loopDisplay().postLoopSizeText(settings);
            m_deck.queueUIMessage(m_deck.deckMessage(kUIMsgDeckRefresh));
            if (loopTicks >= kPadsMinSlicerLoop && loopTicks <= kPadsMaxSlicerLoop) {
                m_deck.slicing().enterSlicerFromLoop(settings);
            } else {
                m_gestures.viewPosition = cueTime;
                m_deck.setTouchMode(kDeckModeFreeze);
            }
        } else {
            m_deck.setTouchMode(kDeckModeLoop);
        }
    } else if (mode >= kDeckModeLoop && mode <= kDeckModeStripe) {
        m_deck.leaveLoop(settings);
        m_deck.setTouchMode(kDeckModeScratch);
    } else if (mode == kDeckModeFreeze) {
        m_deck.leaveLoop(settings);
        m_gestures.viewPosition = cueTime;
    } else if (mode == kDeckModeSlicer) {
        // A plain cue takes the slicer back to freeze, not to scratch, and the view follows the
        // cue.
        m_deck.leaveLoop(settings);
        m_deck.setTouchMode(kDeckModeFreeze);
        m_gestures.viewPosition = cueTime;
    }
    m_deck.queueUIMessage(m_deck.deckMessage(kUIMsgDeckRefresh));
}

void DeckCues::releaseHotCue(int32_t pad, DeckSettings& settings)
{
    // While the deck is held, or for a pad other than the last one jumped to, the release changes
    // nothing.
    if (m_player->IsHeld() || pad != m_activeHotCue)
        return;
    if (settings.masterClock) {
        const BeatClock& clock = *settings.masterClock;
        if (m_player->IsMomentary() && !m_player->IsPlaying() && !m_player->IsSlicing()) {
            // A preview on a stopped deck returns to its cue.
            m_player->Stop(clock, settings.masterTick);
            m_player->JumpToHotCue(clock, pad);
        } else if (m_player->IsDriftModeOn()) {
            // In Drift a loop cue ends by leaving its loop, any other by ending the Drift. A deck
            // playing without Drift gets no call at all and plays on from the cue.
            if (m_deck.getTouchMode() == kDeckModeLoop) {
                m_deck.leaveLoop(settings);
                m_deck.setTouchMode(kDeckModeScratch);
            } else {
                m_player->EndDrift(clock, settings.masterTick, false);
            }
        }
    }
    m_activeHotCue = -1;
}

void DeckCues::setHotCueAtPosition(int32_t pad, const Command& command, DeckSettings& settings, Command& reply)
{
    CuePoint* existing = nullptr;
    // A filled pad is not overwritten, except in set-cue mode, where each further touch moves the
    // cue of the waiting pad.
    if (m_deck.getTouchMode() != kDeckModeFrozenSetCue && m_player->FindHotCue(pad, existing))
        return;
    if (!settings.masterClock)
        return;
    int64_t time = 0;
    if (m_deck.getTouchMode() == kDeckModeFrozenSetCue) {
        // The touch's own track time replaces this one when the command carries it.
        time = m_emptyPadTime;
        command.getParam(CommandKey::kTrackTime, time);
    } else {
        int64_t ticks = 0;
        m_player->GetPosition(*settings.masterClock, time, ticks);
    }
    bool roundDown = false;
    command.getParam(CommandKey::Cue::kAtOrBelow, roundDown);
    m_player->SetHotCue(*settings.masterClock, pad, settings.hotCueCount, time, m_deck.getTouchGrid(), roundDown);
    reply = Command(kCmdReplySaveCues);
    reply.setDeckId(static_cast<int>(m_player->GetDeckId()));
    Analytics::logEvent(String("Set Hot Cue"), String("DateTimeStamp"), DateTime::getCurrentTimestampText(true), false);
    m_deck.queueUIMessage(m_deck.deckMessage(kUIMsgDeckRefresh));
}

bool DeckCues::handleFrozenSetCueMode(Command& command, DeckSettings& settings, Command& reply)
{
    switch (command.getType()) {
    case kCmdPlayPause:
        m_deck.answerPlayPause(reply);
        return true;
    case kCmdPlotTouchDown: {
        // With no valid pad waiting, the touch is still used up, so it cannot act on the waveform.
        if (m_pendingHotCue < 0 || m_pendingHotCue >= kPadCount)
            return true;
        // The rounding flag goes on a copy, which leaves the caller's command unchanged.
        Command place(command);
        place.setParam(CommandKey::Cue::kAtOrBelow, true);
        setHotCueAtPosition(m_pendingHotCue, place, settings, reply);
        return true;
    }
    case kCmdHotCuePadUp:
    case kCmdHotCueSetCancel:
    case kCmdHotCuePadCancel:
    case kCmdDeleteHotCue:
        // Any of these releases ends the mode, whichever pad it names, and the deck returns to the
        // mode it had before.
        m_pendingHotCue = -1;
        m_deck.setTouchMode(m_deck.getPreviousTouchMode());
        return true;
    default:
        return false;
    }
}

} // namespace zo::kesk
