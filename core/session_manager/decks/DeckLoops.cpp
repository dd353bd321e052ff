// Loops on a deck: the beat-loop button, loop in and out with the open loop
// between them, halving and doubling, the loop-size text, and beat jumps.

#include "core/session_manager/decks/DeckLoops.h"

#include "core/audio/engine/BeatClock.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// The slicer's resize limits (ticks): it neither doubles past about eight
// beats nor halves below about one.
constexpr int64_t kSlicerNoDoubleFrom = 32972;
constexpr int64_t kSlicerNoHalveFrom = 4014;
// Loops of this length (ticks) become slicer loops in the freeze modes.
constexpr int64_t kLoopMinSlicer = 2007;
constexpr int64_t kLoopMaxSlicer = 65945;

// Relies on the frozen modes having adjacent values: a mode added between the two ends counts as
// frozen too.
bool isFrozenLoopMode(int mode)
{
    return mode >= kDeckModeFreeze && mode <= kDeckModeFrozenUnlatchedHW;
}

int64_t nearestBeat(int64_t ticks)
{
    // Half a beat rounds up; floor division keeps negative positions right.
    const int64_t shifted = ticks + kTicksPerBeat / 2;
    // Integer division rounds towards zero, so a negative remainder needs one beat less. At -0.6
    // beats the shifted value is -0.1 beats, which divides to 0 and is corrected to -1; at 1.5
    // beats the result is 2.
    int64_t beats = shifted / kTicksPerBeat;
    if (shifted % kTicksPerBeat < 0)
        --beats;
    return beats * kTicksPerBeat;
}
} // namespace

DeckLoops::DeckLoops(DeckHost& deck)
    : DeckPart(deck)
{
}

// Rounds in ticks and converts back to track time, both through the player's own mapping; the
// ticks reported by GetPosition aren't used. Without a master clock the time stays 0, which gives
// the beat nearest the track's start.
int64_t DeckLoops::nearestBeatTime(const DeckSettings& settings) const
{
    int64_t time = 0;
    int64_t ticks = 0;
    if (settings.masterClock)
        m_player->GetPosition(*settings.masterClock, time, ticks);
    return m_player->TicksToTime(nearestBeat(m_player->TimeToTicks(time)));
}

void DeckLoops::postLoopSizeText(const DeckSettings& settings)
{
    if (!settings.features || !settings.features->hasLoopSizeControl())
        return;
    // From one beat up the size is rounded to whole beats, so 1.5 beats shows "2". Below that it
    // is a fraction whose divisor is cut to an integer: a quarter beat shows "1/4". With a length
    // of 0 the text stays empty.
    const int64_t length = m_player->GetLoopLength();
    String text;
    if (length >= kTicksPerBeat)
        text = String::format("%d", static_cast<int>((length + kTicksPerBeat / 2) / kTicksPerBeat));
    else if (length > 0)
        text = String::format("1/%d", static_cast<int>(1.0 / (static_cast<double>(length) / kTicksPerBeat)));
    UIMessage message = m_deck.deckMessage(kUIMsgLoopText);
    message.set(UIKey::kDeckScreenPosition, m_player->GetDeckIndex());
    message.set(UIKey::kFloatValue, static_cast<float>(length) / static_cast<float>(kTicksPerBeat));
    message.set(UIKey::kText, text);
    m_deck.queueUIMessage(message);
}

// True means the command was taken, even if the mode left nothing to do, as for a loop in outside
// the scratch modes. False is for a missing clock, an unknown id, or a size step or jump in a mode
// that doesn't support it.
bool DeckLoops::handleLoopCommand(Command& command, DeckSettings& settings, Command& reply)
{
    const int id = command.getType();
    const int mode = m_deck.getTouchMode();
    // pressBeatLoop and beatJump dereference the clock without a test of their own and rely on
    // this one.
    if (!settings.masterClock)
        return false;
    const BeatClock& clock = *settings.masterClock;
    const bool scratchModes = mode == kDeckModeScratch || mode == kDeckModeOpenLoop;
    switch (id) {
    case kCmdBeatLoop:
        pressBeatLoop(command, settings, reply);
        return true;
    case kCmdLoopIn: {
        if (!scratchModes)
            return true;
        bool cancel = false;
        command.getParam(CommandKey::Loop::kCancel, cancel);
        if (cancel) {
            m_deck.setTouchMode(kDeckModeScratch);
        } else {
            // Only the start is kept here; the player gets a loop at loop out. Another loop in
            // while the loop is open moves the start.
            m_loopInTime = nearestBeatTime(settings);
            m_deck.setTouchMode(kDeckModeOpenLoop);
        }
        m_deck.queueUIMessage(m_deck.deckMessage(kUIMsgDeckRefresh));
        return true;
    }
    case kCmdLoopOut: {
        // Stripe mode counts as well if it was entered from an open loop, as the start is still
        // waiting for its end.
        if (!(mode == kDeckModeOpenLoop
                || (mode == kDeckModeStripe && m_deck.getPreviousTouchMode() == kDeckModeOpenLoop)))
            return true;
        // A loop out before the loop in still gives one beat.
        const int64_t end
            = std::max(nearestBeatTime(settings), m_loopInTime + m_player->TicksToDuration(kTicksPerBeat));
        // With the start on beat 8 and the playhead back at beat 6, the end becomes beat 9.
        m_player->SetLoopFromTimes(clock, settings.masterTick, m_loopInTime, end, false);
        m_deck.setTouchMode(kDeckModeLoop);
        m_deck.scratching().reanchorScratch(settings, false);
        postLoopSizeText(settings);
        m_deck.queueUIMessage(m_deck.deckMessage(kUIMsgDeckRefresh));
        return true;
    }
    case kCmdLoopSizeStep: {
        if (!(scratchModes || mode == kDeckModeLoop || mode == kDeckModeStripe || mode == kDeckModeGridEdit
                || isFrozenLoopMode(mode) || mode == kDeckModeSlicer))
            return false;
        int steps = 0;
        command.getParam(CommandKey::kSteps, steps);
        // Only the sign matters: 1 or more doubles once, however large the step, and 0 or less
        // halves.
        const float factor = steps < 1 ? 0.5f : 2.0f;
        if (mode == kDeckModeSlicer) {
            // Here a missing step counts as a doubling.
            int direction = 1;
            command.getParam(CommandKey::kSteps, direction);
            const int64_t length = m_player->GetLoopLength();
            // Nothing is resized while slices play. Otherwise each limit blocks one direction
            // only: at 40000 ticks a step of 1 is refused but -1 passes, and at 4000 ticks it is
            // the other way round.
            if (m_player->IsSlicing() || !(length < kSlicerNoDoubleFrom || direction < 0)
                || !(length > kSlicerNoHalveFrom || direction > 0))
                return true;
        }
        m_player->ResizeLoop(clock, settings.masterTick, mode == kDeckModeSlicer, factor);
        postLoopSizeText(settings);
        m_deck.queueUIMessage(m_deck.deckMessage(kUIMsgDeckRefresh));
        if (mode == kDeckModeSlicer) {
            // The slicer was set up from the old length, so it is entered again from the resized
            // loop.
            m_deck.slicing().enterSlicerFromLoop(settings);
            m_deck.queueUIMessage(m_deck.deckMessage(kUIMsgDeckRefresh));
        } else if (isFrozenLoopMode(mode) && m_player->IsLoopActive()) {
            // Read after the resize, so the limits apply to the new length: a loop now 4000 ticks
            // long goes to the slicer, one of 2000 stays a plain loop.
            const int64_t length = m_player->GetLoopLength();
            if (length >= kLoopMinSlicer && length <= kLoopMaxSlicer)
                m_deck.slicing().enterSlicerFromLoop(settings);
        }
        return true;
    }
    case kCmdDeckAction65:
        if (!(scratchModes || mode == kDeckModeLoop || mode == kDeckModeSlicer))
            return false;
        if (mode == kDeckModeLoop || mode == kDeckModeSlicer) {
            bool latch = false;
            // Latched before the slicing test below, so the latch is set even if no jump follows.
            if (command.getParam(CommandKey::Loop::kByTouchGrid, latch) && latch)
                m_gestures.freezeButtonLatched = true;
        }
        if (mode == kDeckModeSlicer && m_player->IsSlicing())
            return true;
        beatJump(command, settings);
        // On a stopped deck the jump has already happened, so the slicer is set up again from the
        // new place. On a playing deck it has only been requested.
        if (mode == kDeckModeSlicer && !m_player->IsPlaying())
            m_deck.slicing().enterSlicerFromLoop(settings);
        return true;
    default:
        return false;
    }
}

// One button that starts or ends the loop, depending on the touch mode and, where the mode alone
// doesn't tell, on whether the player has an active loop.
void DeckLoops::pressBeatLoop(Command& command, DeckSettings& settings, Command& reply)
{
    const BeatClock& clock = *settings.masterClock;
    const int mode = m_deck.getTouchMode();
    bool buttonDown = false;
    // The presence of the parameter tells a hardware button, which sends both press and release,
    // from a press without it, which counts as a single tap.
    const bool hardware = command.getParam(CommandKey::Loop::kButtonDown, buttonDown);
    const bool released = hardware && !buttonDown;
    float beats = 4.0f;
    // Controllers with a loop-size control set the length beforehand, so it is taken from the
    // player and the command's beats are ignored. Others send the beats, or get 4.
    if (settings.features && settings.features->hasLoopSizeControl())
        beats = static_cast<float>(m_player->GetLoopLength()) / static_cast<float>(kTicksPerBeat);
    else
        command.getParam(CommandKey::kLoopBeats, beats);
    // The resync isn't run here but handed to the caller through reply. A stopped deck leaves
    // reply as it was.
    auto resyncIfPlaying = [&]() {
        if (m_player->IsPlaying()) {
            reply = Command(kCmdResyncDeck);
            reply.setDeckId(static_cast<int>(m_player->GetDeckId()));
        }
    };

    if (mode == kDeckModeScratch || mode == kDeckModeOpenLoop) {
        // A press that ends a loop switches to scratch mode, so its release arrives here and must
        // not start the loop again.
        if (released)
            return;
        m_player->SetBeatLoop(clock, settings.masterTick, !hardware, beats);
        postLoopSizeText(settings);
        m_deck.queueUIMessage(m_deck.deckMessage(kUIMsgDeckRefresh));
        m_deck.setTouchMode(kDeckModeLoop);
        m_deck.scratching().reanchorScratch(settings, false);
    } else if (mode == kDeckModeLoop) {
        // With Drift a released hardware button ends the loop: a momentary loop.
        if (released && !m_player->IsDriftModeOn())
            return;
        m_deck.leaveLoop(settings);
        resyncIfPlaying();
        m_deck.setTouchMode(kDeckModeScratch);
        // The deck is still held after the loop it was held in has ended, so its scratch base is
        // marked out of date before the scratch is anchored anew.
        if (m_player->IsHeld())
            m_gestures.scratchBaseStale = true;
        m_deck.scratching().reanchorScratch(settings, true);
    } else if (mode == kDeckModeStripe) {
        if (released)
            return;
        // Stripe mode doesn't tell whether a loop is running, so the player is asked. Either way
        // the button also leaves the stripe, for scratch or loop mode.
        if (m_player->IsLoopActive()) {
            m_deck.leaveLoop(settings);
            resyncIfPlaying();
            m_deck.setTouchMode(kDeckModeScratch);
        } else {
            m_player->SetBeatLoop(clock, settings.masterTick, !hardware, beats);
            postLoopSizeText(settings);
            m_deck.setTouchMode(kDeckModeLoop);
        }
        m_deck.queueUIMessage(m_deck.deckMessage(kUIMsgDeckRefresh));
    } else if (isFrozenLoopMode(mode)) {
        if (released && !m_player->IsDriftModeOn())
            return;
        if (m_player->IsLoopActive())
            m_deck.leaveLoop(settings);
        else
            m_player->SetBeatLoop(clock, settings.masterTick, !hardware && !m_player->IsDriftModeOn(), beats);
        postLoopSizeText(settings);
        m_deck.queueUIMessage(m_deck.deckMessage(kUIMsgDeckRefresh));
        // The margins absorb float rounding around half a beat and 16 beats: 0.5 and 16 pass, 0.25
        // and 32 don't.
        if (beats >= 0.49f && beats <= 16.1f)
            m_deck.slicing().enterSlicerFromLoop(settings);
    } else if (mode == kDeckModeSlicer) {
        if (released && !m_player->IsDriftModeOn())
            return;
        m_deck.setTouchMode(kDeckModeScratch);
        m_deck.markPressedButtonsActed();
        m_deck.leaveLoop(settings);
        m_deck.slicing().releaseSlices(settings);
        // A playing deck goes on and asks for a resync. One that isn't playing but is momentary
        // gets stopped instead, which leaves its scratch base out of date.
        if (m_player->IsPlaying()) {
            reply = Command(kCmdResyncDeck);
            reply.setDeckId(static_cast<int>(m_player->GetDeckId()));
        } else if (m_player->IsMomentary()) {
            m_player->Stop(clock, settings.masterTick);
            m_gestures.scratchBaseStale = true;
        }
    } else if (mode == kDeckModeGridEdit) {
        if (released)
            return;
        if (m_player->IsLoopActive()) {
            m_deck.leaveLoop(settings);
            resyncIfPlaying();
        } else {
            m_player->SetBeatLoop(clock, settings.masterTick, !hardware, beats);
            postLoopSizeText(settings);
        }
        // Grid editing stays the touch mode. Only the previous mode changes, read after the loop
        // was set or left so that it matches the player.
        m_deck.setPreviousTouchMode(m_player->IsLoopActive() ? kDeckModeLoop : kDeckModeScratch);
        m_deck.queueUIMessage(m_deck.deckMessage(kUIMsgDeckRefresh));
    }
}

void DeckLoops::beatJump(Command& command, DeckSettings& settings)
{
    int32_t count = 0;
    command.getParam(CommandKey::kSteps, count);
    bool byTouchGrid = false;
    command.getParam(CommandKey::Loop::kByTouchGrid, byTouchGrid);
    // One step is the touch grid's length for a jump from the grid, otherwise the length of the
    // loop.
    const int64_t length = byTouchGrid ? m_deck.getTouchGrid() : m_player->GetLoopLength();
    int64_t distance = 0;
    int32_t pending = 0;
    // Jumps on a playing deck add up until they are carried out: with 2 waiting, one more step
    // makes 3, all measured by this command's length. A stopped deck has none to add to.
    const bool playing = m_player->IsPlaying();
    // Counts come from controllers and scripts: refuse a jump past 64-bit ticks.
    if (__builtin_add_overflow(playing ? m_deck.pendingJumpCount() : 0, count, &pending)
        || __builtin_mul_overflow(static_cast<int64_t>(pending), length, &distance)) {
        // A refused jump changes nothing; those already waiting stay as they were.
        zo::logger::Logger::instance().logf(
            "Deck: beat jump of %d x %lld ticks refused\n", count, static_cast<long long>(length));
        return;
    }
    if (!playing) {
        // With no beat to wait for, the stopped deck moves at once and by this command's count
        // alone.
        m_player->Jump(*settings.masterClock, count, length, 0);
        if (m_deck.getTouchMode() == kDeckModeLoop)
            m_deck.queueUIMessage(m_deck.deckMessage(kUIMsgDeckRefresh));
        return;
    }
    // Passes the sum of the waiting jumps and this one, not the new count alone.
    m_deck.requestBeatJump(pending, length);
}

} // namespace zo::kesk
