// The waveform and the jog wheel: finger moves on the scrolling waveform
// scratch the deck, a touched jog wheel scratches, a turned one bends the
// pitch of a playing deck or scratches a stopped one.

#include "core/session_manager/decks/DeckJog.h"

#include <algorithm>
#include <cmath>

#include "core/audio/engine/BeatClock.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/playback_players/ScratchState.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

// Sample counts are divided by this and multiplied by the next constant to give track time.
constexpr double kJogSamplesPerSecond = 44100.0;
constexpr double kJogTimeUnitsPerSecond = 10000000.0;
// A jog touched again within 0.25 s of its release on a stopped deck goes
// on 256 samples after where it stopped.
constexpr int64_t kResumeWindowSamples = 11025;
// 256 / 44,100 s is 58,049.9 units, cut to a whole number.
constexpr int64_t kResumeOffset = 58049; // 256 samples in 100 ns units
// The sampler reports positions half a block late.
constexpr int64_t kReportLatencySamples = 512;
// Turns right after a jog scratch are its run-out, not a bend.
constexpr double kBendHoldOff = 0.5; // seconds
// However hard the wheel is turned back, a bend does not go below half speed.
constexpr float kMinBendRate = 0.5f;
// Rate change per averaged step, 0.02: an average of 5 steps adds 0.1 to the base rate.
constexpr float kBendPerStep = 4.0f / 200.0f;
} // namespace

DeckJog::DeckJog(DeckHost& deck, DeckJogSources sources)
    : DeckPart(deck)
    , m_jogSources(std::move(sources))
{
    // Read through the member because the parameter has been moved from. engineSamples must
    // therefore be callable as soon as the deck is built.
    m_stoppedJogSample = m_jogSources.engineSamples();
}

// A held scratch is ended and begun again at the play time read after the end, so it does not
// carry on from its old target. In that case endVoices makes no difference, since EndScratch runs
// anyway.
void DeckJog::reanchorScratch(const DeckSettings& settings, bool endVoices)
{
    if (m_player->IsHeld()) {
        m_player->EndScratch();
        scratch(settings, m_deck.currentPlayTime(settings), false, 0, false, false, false);
    } else if (endVoices && m_player->HasScratchVoice()) {
        m_player->EndScratch();
    }
}

// The stored stop sample and scratch end time are kept, so the new sources must count on the same
// clocks as the old ones.
void DeckJog::setJogSources(DeckJogSources sources)
{
    m_jogSources = std::move(sources);
}

// The one way from the jog and the fingers into the player's Scratch. The target is absolute track
// time, and release marks the call that lets go of the deck.
void DeckJog::scratch(
    const DeckSettings& settings, int64_t target, bool release, int32_t jump, bool snap, bool startDrift, bool voice)
{
    ScratchState state;
    state.master = settings.masterClock;
    state.targetTime = target;
    state.release = release;
    state.tick = settings.masterTick;
    state.jump = jump;
    state.snapToHalfBeats = snap;
    state.startDrift = startDrift;
    state.voiceFlag = voice;
    m_lastScratchTarget = target;
    m_player->Scratch(state);
}

// Does nothing while the deck is already held, so repeated turns and touches do not move the
// anchor of a running scratch. A bend ends in either case.
void DeckJog::startJogScratch(const DeckSettings& settings)
{
    m_pitchBendActive = false;
    if (m_player->IsHeld())
        return;
    m_player->SetJogScratch(true);
    int64_t target = m_deck.currentPlayTime(settings);
    // With a stop at sample 441,000, a touch at 450,000 lies before 452,025 and goes on from the
    // stored stop time. A touch at 452,025 or later starts from the play time.
    if (!m_player->IsPlaying() && m_jogSources.engineSamples() < m_stoppedJogSample + kResumeWindowSamples)
        target = m_stoppedJogTime + kResumeOffset;
    scratch(settings, target, false, 0, false, false, true);
}

// Without shift the wheel takes the deck. With shift, a playing deck goes to the stripe, a stopped
// loop or slicer is left for scratching, and freeze is left alone.
void DeckJog::jogTouch(const Command& command, DeckSettings& settings)
{
    m_gestures.keepShadow = true;
    m_gestures.ignoreNextJogRelease = false;
    bool shift = false;
    command.getParam(CommandKey::kShift, shift);
    const int mode = m_deck.getTouchMode();
    if (!shift) {
        if (m_player->IsHeld() && !m_player->IsJogScratch()) {
            m_player->EndScratch();
            // The finger still lies on the waveform. Taking its id as an own touch makes
            // handleScratchCommand ignore its further moves, which would otherwise fight the
            // wheel.
            m_gestures.ownTouchId = m_scratchTouchId;
        }
        startJogScratch(settings);
    } else if (m_player->IsPlaying()) {
        if (mode == kDeckModeFreeze)
            return;
        m_deck.setTouchMode(kDeckModeStripe, &settings);
        int64_t ticks = 0;
        // Without a master clock there is no position to read, and the stripe starts from the view
        // position already there.
        if (settings.masterClock)
            m_player->GetPosition(*settings.masterClock, m_gestures.viewPosition, ticks);
        m_deck.postFeatureUsed("stripenavigate");
    } else if (mode == kDeckModeLoop || mode == kDeckModeSlicer) {
        m_deck.leaveLoop(settings);
        m_deck.setTouchMode(kDeckModeScratch, &settings);
    } else if (mode != kDeckModeFreeze) {
        startJogScratch(settings);
    }
}

// Bends the rate of a playing deck around its base rate. jogRelease later brings the rate back to
// that base.
void DeckJog::jogPitchBend(int steps, const DeckSettings& settings)
{
    (void)settings;
    if (!m_player->IsPlaying())
        return;
    // A valid sync rules out the bend on any device. Keylock rules it out only where isNewDevice
    // is false.
    if (m_player->IsSyncValid() || !(isNewDevice() || !m_player->IsKeylockOn()))
        return;
    if (m_jogSources.nowSeconds() - m_jogScratchEnd <= kBendHoldOff)
        return;
    m_pitchBendActive = true;
    const float average = m_jogAverage.push(static_cast<float>(steps));
    // From a base of 1.0, an average of 5 steps gives 1.1, and -30 would give 0.4 but is held at
    // 0.5.
    const float rate = std::max(kMinBendRate, m_player->GetBaseTempoRatio() + average * kBendPerStep);
    float bpm = 0.0f;
    m_player->GetBpmForRate(rate, bpm);
    // With keylock the rate is left with the deck as pending; otherwise the player takes it at
    // once. The display gets the new BPM either way.
    if (m_player->IsKeylockOn())
        m_deck.setPendingRate(rate);
    else
        m_player->SetTempo(rate, bpm);
    UIMessage message(kUIMsgDeckBpm);
    message.set(UIKey::kBpmDeckId, static_cast<int>(m_player->GetDeckId()));
    message.set(UIKey::kFloatValue, bpm);
    m_deck.queueUIMessage(message);
}

void DeckJog::jogTurn(const Command& command, DeckSettings& settings)
{
    bool shift = false;
    command.getParam(CommandKey::kShift, shift);
    // The waveform view is asked first. If the turn was for it, the player just follows the view,
    // with no scratch and no bend.
    if (m_deck.waveformView().nudgeViewPosition(command)) {
        m_player->SetPosition(m_gestures.viewPosition);
    } else if (!m_player->IsPlaying() && !m_player->IsSlicing()) {
        if (!(m_deck.getTouchMode() == kDeckModeFreeze && shift))
            startJogScratch(settings);
    } else {
        bool touched = false;
        command.getParam(CommandKey::Jog::kScratchHold, touched);
        int steps = 0;
        command.getParam(CommandKey::kSteps, steps);
        // A bend needs a free wheel: neither touched nor with a scratch still holding the deck.
        if (!touched && !m_player->IsHeld())
            jogPitchBend(steps, settings);
    }
    // A shifted turn on a stopped loop also leaves the loop, after the scratch above has started.
    if (m_deck.getTouchMode() == kDeckModeLoop && shift && !m_player->IsPlaying()) {
        m_deck.leaveLoop(settings);
        m_deck.setTouchMode(kDeckModeScratch, &settings);
    }
}

// First undoes a bend, then ends a jog scratch. Either part can be skipped: a bend leaves no
// scratch to end, and a scratch held by a finger is not ended here.
void DeckJog::jogRelease(const Command& command, DeckSettings& settings, Command& reply)
{
    m_gestures.keepShadow = false;
    // The flag swallows one release and clears itself; keepShadow is cleared even for that one.
    if (m_gestures.ignoreNextJogRelease) {
        m_gestures.ignoreNextJogRelease = false;
        return;
    }
    const bool playing = m_player->IsPlaying();
    if (!(m_player->IsHeld() || playing))
        return;
    float rate = 0.0f;
    const float base = m_player->GetBaseTempoRatio();
    // The player's real rate is compared with the base, not m_pitchBendActive, so any difference
    // is taken back. With sync on, the rate is left alone.
    if (m_player->GetTempoRate(rate) && rate != base && !m_player->IsSyncOn()) {
        float bpm = 0.0f;
        m_player->GetBpmForRate(base, bpm);
        if (m_player->IsKeylockOn())
            m_deck.setPendingRate(base);
        else
            m_player->SetTempo(base, bpm);
        m_pitchBendActive = false;
        UIMessage message(kUIMsgDeckBpm);
        message.set(UIKey::kBpmDeckId, static_cast<int>(m_player->GetDeckId()));
        message.set(UIKey::kFloatValue, bpm);
        m_deck.queueUIMessage(message);
    }
    bool touched = false;
    command.getParam(CommandKey::Jog::kScratchHold, touched);
    // A stopped deck stays held while the command still reports the wheel as touched; a playing
    // one is let go regardless.
    if (!m_player->IsJogScratch() || !(playing || !touched))
        return;
    int synced = 0;
    command.getParam(CommandKey::kAudibleSyncedDecks, synced);
    // Snapping to half beats makes sense only when another synced deck can be heard along with
    // this one.
    const bool snap = synced > 1 && playing && m_player->IsSyncOn();
    int64_t target = 0;
    if (!playing) {
        target = m_deck.currentPlayTime(settings);
        // Time and sample are stored together; startJogScratch uses them to resume after a short
        // pause.
        m_stoppedJogTime = target;
        m_stoppedJogSample = m_jogSources.engineSamples();
    } else {
        int32_t slot = -1;
        m_player->GetClipSampleSlot(slot, 0);
        int64_t reported = 0;
        const int64_t position = m_jogSources.instrumentPosition(slot, reported);
        // The position is as old as the report, so the samples passed since then are added, plus
        // the report delay. Position 441,000 reported at 100,000 and read at 100,256 gives 441,000
        // + 256 + 512 = 441,768, or 100,174,150 units.
        const int64_t samples = position + m_jogSources.engineSamples() + kReportLatencySamples - reported;
        target = static_cast<int64_t>(
            std::llround(static_cast<double>(samples) / kJogSamplesPerSecond * kJogTimeUnitsPerSecond));
    }
    // The release with its target has to reach the player before EndScratch, and the jog flag is
    // cleared last because it marks the scratch being ended.
    scratch(settings, target, true, 0, snap, false, false);
    m_player->EndScratch();
    // From here jogPitchBend ignores turns for half a second.
    m_jogScratchEnd = m_jogSources.nowSeconds();
    m_player->SetJogScratch(false);
    if (playing)
        reply = Command(kCmdResyncIfSynced);
}

// True also covers commands that were swallowed without effect. Modes outside the jog and freeze
// groups leave the command untaken.
bool DeckJog::handleJogCommand(Command& command, DeckSettings& settings, Command& reply)
{
    const int id = command.getType();
    if (id != kCmdJogTouch && id != kCmdJogTopTouch && id != kCmdJogTurn)
        return false;
    const int mode = m_deck.getTouchMode();
    const bool frozen = mode >= kDeckModeFreeze && mode <= kDeckModeFrozenUnlatchedHW;
    const bool jogModes
        = mode == kDeckModeScratch || mode == kDeckModeOpenLoop || mode == kDeckModeLoop || mode == kDeckModeSlicer;
    // A shifted turn in freeze moves the frozen view (taken before this).
    if (!jogModes && !frozen)
        return false;
    bool shift = false;
    command.getParam(CommandKey::kShift, shift);
    // Shift could leave the slicer's loop, so it is swallowed while slices are being played.
    if (mode == kDeckModeSlicer && shift && m_deck.slicing().slicerBusy())
        return true;
    // The names mislead here: kCmdJogTopTouch is the touch, and kCmdJogTouch, the one left over,
    // is the release.
    if (id == kCmdJogTopTouch)
        jogTouch(command, settings);
    else if (id == kCmdJogTurn)
        jogTurn(command, settings);
    else
        jogRelease(command, settings, reply);
    return true;
}

// Finger offsets are measured from scratchBase, so the scratch target is always base plus touch. A
// touch whose id is in ownTouchId belongs to another gesture and is taken without moving the deck.
bool DeckJog::handleScratchCommand(Command& command, DeckSettings& settings, Command& reply)
{
    const int id = command.getType();
    const int mode = m_deck.getTouchMode();
    if (!(mode == kDeckModeScratch || mode == kDeckModeOpenLoop || mode == kDeckModeLoop))
        return false;
    const bool loop = mode == kDeckModeLoop;
    int32_t touchId = 0;
    const bool hasTouchId = command.getParam(CommandKey::kTouchId, touchId);
    const bool ownTouch = hasTouchId && touchId == m_gestures.ownTouchId;
    int64_t touch = 0;
    const bool hasTouch = command.getParam(CommandKey::kTouchOffset, touch);
    // Sets a base that makes the current touch offset land on the play time, so the sound does not
    // jump. At play time 80,000,000 with a touch of 3,000,000 the base is 77,000,000, and a next
    // touch of 3,500,000 gives 80,500,000.
    auto takeStaleBase = [&]() {
        if (m_gestures.scratchBaseStale) {
            m_gestures.scratchBase = m_deck.currentPlayTime(settings) - touch;
            m_gestures.scratchBaseStale = false;
        }
    };
    switch (id) {
    case kCmdPlotScratchStart:
        if (ownTouch)
            return true;
        m_gestures.scratchBase = m_deck.currentPlayTime(settings);
        m_gestures.scratchBaseStale = false;
        scratch(settings, m_gestures.scratchBase, false, 0, false, true, false);
        // Kept so that jogTouch can disown this finger when the wheel takes over.
        m_scratchTouchId = touchId;
        return true;
    case kCmdPlotScratchMove:
        if (ownTouch)
            return true;
        if (!loop)
            takeStaleBase();
        scratch(settings, touch + m_gestures.scratchBase, false, 0, false, false, false);
        return true;
    case kCmdPlotTouchMoveRange:
        if (!loop && m_gestures.touchConsumed)
            return true;
        scratch(settings, touch + m_gestures.scratchBase, false, 0, false, false, false);
        m_movedWhileHeld = true;
        return true;
    case kCmdPlotTapRange: {
        if (!loop)
            takeStaleBase();
        if (!ownTouch) {
            int jump = 0;
            command.getParam(CommandKey::Jog::kJumpSize, jump);
            // The lifted finger sends the last target with release set, together with the jump
            // size the command carried.
            scratch(settings, touch + m_gestures.scratchBase, true, jump, false, false, false);
            if (m_player->IsPlaying()) {
                reply = Command(kCmdResyncIfSynced);
                reply.setDeckId(static_cast<int>(m_player->GetDeckId()));
                Analytics::logEvent(String("Jump Back Scratch"), false);
            }
        }
        if (m_gestures.touchConsumed && ownTouch)
            m_gestures.touchConsumed = false;
        return true;
    }
    case kCmdPlotTouchUpAt:
        if (m_gestures.touchConsumed && ownTouch)
            m_gestures.touchConsumed = false;
        return true;
    case kCmdPlotTouchEnd: {
        // A loop and the other modes note a used touch in different flags. The reference makes
        // sure the flag that was tested is the one cleared.
        bool& consumed = loop ? m_movedWhileHeld : m_gestures.touchConsumed;
        if (consumed) {
            m_gestures.ownTouchId = touchId;
            consumed = false;
        }
        return true;
    }
    case kCmdPlotSecondTouchDown:
        if (!loop)
            return false;
        [[fallthrough]];
    case kCmdPlotPinchStep:
    case kCmdPlotTwoFingerSwipe:
        if (m_player->IsHeld())
            m_movedWhileHeld = true;
        // In a loop the pinch and swipe go on to resize it.
        return id == kCmdPlotSecondTouchDown || !loop;
    case kCmdPlotReleaseAt:
        // Without a move the touch is marked as taken. After one, a loop sets its base at once,
        // while the other modes only mark it stale, so the next move works it out from its own
        // offset.
        if (!m_movedWhileHeld) {
            m_gestures.ownTouchId = touchId;
        } else {
            m_movedWhileHeld = false;
            if (loop) {
                m_gestures.scratchBase = m_deck.currentPlayTime(settings);
                m_gestures.scratchBaseStale = false;
            } else if (hasTouch) {
                m_gestures.scratchBaseStale = true;
            }
        }
        return true;
    default:
        return false;
    }
}

} // namespace zo::kesk
