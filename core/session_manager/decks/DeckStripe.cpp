// The overview stripe: on a stopped deck a touch moves the deck at once; on
// a playing deck it starts stripe navigation, in which the deck plays on
// while the user picks a target that a waveform tap or the cue button then
// jumps to, a bar in phase.

#include "core/session_manager/decks/DeckWaveform.h"

#include "core/audio/engine/BeatClock.h"
#include "core/playback_players/DeckPlayer.h"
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
// Reply `kCmdCueAction` keys.

constexpr int64_t kStripeTicksPerBar = 16384;
// A jog step moves the target by 2/200 s, 10/200 s when fast (in 100 ns).
constexpr int64_t kNudgeStep = 100000;
constexpr int64_t kNudgeStepFast = 500000;
} // namespace

// Shares the cold cues with the slicer by reference, and uses them to show the slice pads again
// after navigation ends.
DeckWaveform::DeckWaveform(DeckHost& deck, DeckColdCues& coldCues)
    : DeckPart(deck)
    , m_coldCues(coldCues)
{
}

// Shows the target on the hot cue pads: pad 0 becomes a one-bar "CUE" starting at the given tick,
// and the remaining pads are hidden so that it stands alone. The argument is in ticks, and both
// ends are converted to track time.
void DeckWaveform::postNavigationTarget(int64_t ticks)
{
    UIMessage target = m_deck.deckMessage(kUIMsgHotCueInfo);
    target.set(UIKey::kDeckScreenPosition, m_player->GetDeckIndex());
    target.set(UIKey::kHotCueNumber, 0);
    target.set(UIKey::kStart, m_player->TicksToTime(ticks));
    target.set(UIKey::kEnd, m_player->TicksToTime(ticks + kStripeTicksPerBar));
    target.set(UIKey::kHotCueColor, 0);
    target.set(UIKey::kText, String("CUE"));
    m_deck.queueUIMessage(target);
    for (int n = 1; n < kPadCount; ++n) {
        UIMessage hidden = m_deck.deckMessage(kUIMsgHotCueInfo);
        hidden.set(UIKey::kDeckScreenPosition, m_player->GetDeckIndex());
        hidden.set(UIKey::kHotCueNumber, n);
        hidden.set(UIKey::kEnable, false);
        m_deck.queueUIMessage(hidden);
    }
}

// Turns the free view position into the bar shown on the pads. The view itself keeps its unsnapped
// time; only the bar that comes back in ticks is posted. Without hot cue buttons there is nothing
// to show.
void DeckWaveform::postNavigationBar(const DeckSettings& settings)
{
    if (!DeckColdCues::hasHotCueButtons(settings))
        return;
    int64_t bar = 0;
    m_player->SetPositionSnapped(m_gestures.viewPosition, kStripeTicksPerBar, false, bar);
    postNavigationTarget(bar);
}

bool DeckWaveform::nudgeViewPosition(const Command& command)
{
    bool shift = false;
    command.getParam(CommandKey::kShift, shift);
    // Outside stripe mode the view moves only with shift on a stopped deck. Otherwise nothing
    // moves and the result is the shift state, so true does not prove that the view changed.
    if (m_deck.getTouchMode() != kDeckModeStripe && !(shift && !m_player->IsPlaying()))
        return shift;
    int steps = 0;
    bool fast = false;
    command.getParam(CommandKey::kSteps, steps);
    command.getParam(CommandKey::kFast, fast);
    // Negative steps move backwards. Three steps add 300000, or 30 ms; three fast ones add
    // 1500000, or 150 ms. The clamp below then keeps the view within the track.
    m_gestures.viewPosition += static_cast<int64_t>(steps) * (fast ? kNudgeStepFast : kNudgeStep);
    m_deck.clampToTrack(m_gestures.viewPosition, 0.0f);
    return true;
}

// Does not move the player itself. It leaves the loop, replaces whatever the reply held with a cue
// action for this deck, and puts the deck in scratch mode; the jump happens when that command is
// carried out.
void DeckWaveform::jumpToStripeTarget(int64_t time, DeckSettings& settings, Command& reply)
{
    m_deck.leaveLoop(settings);
    reply = Command(kCmdCueAction);
    reply.setDeckId(static_cast<int>(m_player->GetDeckId()));
    // Four beats make the 16384-tick bar that the navigation target is drawn with, so the jump
    // keeps phase over a whole bar.
    reply.setParam(CommandKey::kGridBeats, 4.0f);
    reply.setParam(CommandKey::kTrackTime, time);
    reply.setParam(CommandKey::Cue::kSnapToNearest, false);
    reply.setParam(CommandKey::Cue::kMomentary, false);
    reply.setParam(CommandKey::Cue::kPhaseToGrid, true);
    reply.setParam(CommandKey::Cue::kKeepShadow, true);
    if (m_deck.getPreviousTouchMode() == kDeckModeOpenLoop)
        m_deck.queueUIMessage(m_deck.deckMessage(kUIMsgDeckRefresh));
    m_deck.setTouchMode(kDeckModeScratch, &settings);
}

// Picks the mode to return to, in order: the slicer if navigation came from it, then a running
// loop, then open loop, and scratch when none applies. The order matters, since a deck that came
// from the slicer may also have an active loop.
void DeckWaveform::cancelStripeNavigation(int id, DeckSettings& settings)
{
    if (m_deck.getPreviousTouchMode() == kDeckModeSlicer) {
        m_deck.setTouchMode(kDeckModeSlicer, &settings);
        // Slices are rebuilt from the loop unless the cancel came from the cue button, which only
        // restores the mode.
        if (id != kCmdRestartTrack)
            m_deck.slicing().enterSlicerFromLoop(settings);
        if (DeckColdCues::hasHotCueButtons(settings))
            m_coldCues.postColdCueMessages(true, -1);
    } else if (m_player->IsLoopActive()) {
        m_deck.setTouchMode(kDeckModeLoop, &settings);
    } else if (m_deck.getPreviousTouchMode() == kDeckModeOpenLoop) {
        m_deck.setTouchMode(kDeckModeOpenLoop, &settings);
        m_deck.queueUIMessage(m_deck.deckMessage(kUIMsgDeckRefresh));
    } else {
        m_deck.setTouchMode(kDeckModeScratch, &settings);
        // The abandoned target is dropped and the view returns to where the deck is playing.
        m_gestures.viewPosition = m_deck.currentPlayTime(settings);
        m_deck.clampToTrack(m_gestures.viewPosition, 0.0f);
    }
    // Freeze commands and the stripe gesture latch the freeze button, so its next release is
    // swallowed by the slicer's handler rather than toggling between loop and slicer.
    if (id != kCmdRestartTrack)
        m_gestures.freezeButtonLatched = true;
}

// Takes stripe touches in the scratch, open loop and loop modes as the way into navigation, and
// the wider set of commands only in stripe mode. False leaves the command to other handlers.
bool DeckWaveform::handleStripeCommand(Command& command, DeckSettings& settings, Command& reply)
{
    const int id = command.getType();
    const int mode = m_deck.getTouchMode();
    int64_t time = 0;
    command.getParam(CommandKey::kTrackTime, time);

    if ((mode == kDeckModeScratch || mode == kDeckModeOpenLoop)
        && (id == kCmdStripeTouchDown || id == kCmdStripeTouchMove)) {
        const bool held = m_player->IsHeld();
        // With the platter held, moves are swallowed, and so is a touch on a playing deck. A first
        // touch on a stopped, held deck still moves it.
        if (held && (id == kCmdStripeTouchMove || m_player->IsPlaying()))
            return true;
        m_deck.clampToTrack(time, 0.0f);
        m_gestures.viewPosition = time;
        if (!m_player->IsPlaying()) {
            m_player->SetPosition(time);
        } else {
            m_deck.setTouchMode(kDeckModeStripe, &settings);
            m_deck.postFeatureUsed("stripenavigate");
        }
        return true;
    }
    if (mode == kDeckModeLoop && (id == kCmdStripeTouchDown || id == kCmdStripeTouchMove)) {
        // A stopped deck passes through stripe mode on a touch down and ends in scratch mode
        // below, once its position is set and the loop is left.
        if (id == kCmdStripeTouchDown || m_player->IsPlaying())
            m_deck.setTouchMode(kDeckModeStripe, &settings);
        m_gestures.viewPosition = time;
        if (m_player->IsPlaying()) {
            m_deck.postFeatureUsed("stripenavigate");
        } else {
            m_player->SetPosition(time);
            m_deck.leaveLoop(settings);
            m_deck.setTouchMode(kDeckModeScratch, &settings);
        }
        return true;
    }
    if (mode != kDeckModeStripe)
        return false;

    switch (id) {
    case kCmdStripeTouchDown:
    case kCmdStripeTouchMove:
        m_deck.clampToTrack(time, 0.0f);
        m_gestures.viewPosition = time;
        // A deck stopped during navigation follows the finger directly; a playing one only has its
        // target moved.
        if (id == kCmdStripeTouchMove && !m_player->IsPlaying())
            m_player->SetPosition(time);
        postNavigationBar(settings);
        return true;
    case kCmdJogTurn:
        if (nudgeViewPosition(command))
            postNavigationBar(settings);
        return true;
    case kCmdDeckAction65: {
        int steps = 0;
        command.getParam(CommandKey::kSteps, steps);
        const int64_t position = m_player->GetPositionTime();
        // Steps count whole bars from the player's position, not from the view: two steps aim two
        // bars ahead, and negative ones go back.
        const int64_t target = position + static_cast<int64_t>(steps) * m_player->TicksToTime(kStripeTicksPerBar);
        int64_t bar = 0;
        m_player->SetPositionSnapped(target, kStripeTicksPerBar, true, bar);
        // The view shifts by the distance from the old position to the snapped bar, keeping its
        // offset from the player. With a position of 1000, a bar at 1400 and the view at 5000, it
        // becomes 5400. The position was read before the snap call for this reason.
        m_gestures.viewPosition += m_player->TicksToTime(bar) - position;
        m_deck.clampToTrack(m_gestures.viewPosition, 0.0f);
        postNavigationTarget(bar);
        return true;
    }
    case kCmdPlotTouchDown: {
        command.getParam(CommandKey::kTouchId, m_gestures.ownTouchId);
        // The tap is claimed as this deck's own touch and marked consumed, since it has already
        // been spent on the jump.
        m_gestures.touchConsumed = true;
        jumpToStripeTarget(time, settings, reply);
        m_deck.clampToTrack(time, 0.0f);
        m_gestures.viewPosition = time;
        return true;
    }
    case kCmdRestartTrack: {
        bool shift = false;
        command.getParam(CommandKey::kShift, shift);
        // With shift the cue button abandons the target; alone it jumps to the view position, and
        // the next jog release is then ignored.
        if (shift) {
            cancelStripeNavigation(id, settings);
        } else {
            jumpToStripeTarget(m_gestures.viewPosition, settings, reply);
            m_gestures.ignoreNextJogRelease = true;
        }
        return true;
    }
    case kCmdFreezeToggle:
    case kCmdStripeGesture:
    case kCmdFreezeButtonDown:
        cancelStripeNavigation(id, settings);
        return true;
    case kCmdPlayPause: {
        const int previous = m_deck.getPreviousTouchMode();
        // Play or pause ends navigation by going back to the mode before it, but only to one of
        // these four. From any other, the deck stays in stripe mode and just answers the press.
        if (previous == kDeckModeScratch || previous == kDeckModeLoop || previous == kDeckModeSlicer
            || previous == kDeckModeOpenLoop) {
            m_deck.setTouchMode(previous, &settings);
            if (previous == kDeckModeSlicer) {
                m_deck.slicing().enterSlicerFromLoop(settings);
                if (DeckColdCues::hasHotCueButtons(settings))
                    m_coldCues.postColdCueMessages(true, -1);
            }
            // Written back from the local copy because the mode changes above, including the one
            // inside enterSlicerFromLoop, may have replaced it.
            m_deck.setPreviousTouchMode(previous);
        }
        m_deck.answerPlayPause(reply);
        return true;
    }
    default:
        return false;
    }
}

} // namespace zo::kesk
