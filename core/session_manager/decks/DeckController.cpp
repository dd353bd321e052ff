/*
 * Runs one deck by routing each command through a chain of gesture components until one takes it,
 * with the touch mode deciding much of the outcome. Components share state through the deck: touch
 * mode, pad and button states, gesture positions and the touch grid. Effects leave by two ways: a
 * reply command for the session, and UI messages that wait in an outbox until they are collected.
 * Beat jumps are only noted when requested; the service step prepares them and executes them on a
 * later call, so it has to be called repeatedly with a master clock.
 */
#include "core/session_manager/decks/DeckController.h"

#include <algorithm>
#include <memory>

#include "core/audio/engine/BeatClock.h"
#include "core/playback/DeckPlayPosition.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/decks/DeckColdCues.h"
#include "core/session_manager/decks/DeckCues.h"
#include "core/session_manager/decks/DeckFreeze.h"
#include "core/session_manager/decks/DeckGridEdit.h"
#include "core/session_manager/decks/DeckJog.h"
#include "core/session_manager/decks/DeckLoops.h"
#include "core/session_manager/decks/DeckModeCommands.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "core/session_manager/decks/DeckSlicer.h"
#include "core/session_manager/decks/DeckWaveform.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
constexpr float kMaxTouchBeats = 1024.0f; // far past any musical grid; its ticks fit an int64

bool validPad(int index)
{
    return index >= 0 && index < DeckController::kPadCount;
}
} // namespace

// The player must not be null, as its engine is read here for the jog. The cold cues come before
// the slicer, the freeze and the waveform, which are all given a reference to them. The components
// receive the deck while it is still being built, so their constructors may only use what is
// already set, such as the player.
DeckController::DeckController(std::unique_ptr<DeckPlayer> player)
    : m_player(std::move(player))
{
    m_coldCues = std::make_unique<DeckColdCues>(*this);
    m_cues = std::make_unique<DeckCues>(*this);
    m_loops = std::make_unique<DeckLoops>(*this);
    m_slicer = std::make_unique<DeckSlicer>(*this, *m_coldCues);
    m_freeze = std::make_unique<DeckFreeze>(*this, *m_coldCues);
    m_jog = std::make_unique<DeckJog>(*this, DeckJogSources::of(m_player->GetEngine()));
    m_gridEdit = std::make_unique<DeckGridEdit>(*this);
    m_waveform = std::make_unique<DeckWaveform>(*this, *m_coldCues);
}

// Defined here, where the component types are complete; the header only declares them, and a
// unique_ptr needs the full type to delete its object.
DeckController::~DeckController() = default;

bool DeckController::holdsTrack() const
{
    return !m_loadedTrack.isNull() || m_player->GetClipCount() > 0;
}

DeckSlicing& DeckController::slicing()
{
    return *m_slicer;
}

DeckScratching& DeckController::scratching()
{
    return *m_jog;
}

DeckLoopDisplay& DeckController::loopDisplay()
{
    return *m_loops;
}

DeckWaveformView& DeckController::waveformView()
{
    return *m_waveform;
}

// The freeze, frozen and slicer modes. Moving between two of them keeps a running action count,
// and the player's slicer mode is on in exactly these.
bool DeckController::isCountingMode(int mode)
{
    return mode == kDeckModeFreeze || mode == kDeckModeFrozenUnlatched || mode == kDeckModeFrozenUnlatchedHW
        || mode == kDeckModeSlicer || mode == kDeckModeFrozenSetCue;
}

UIMessage DeckController::deckMessage(uint32_t type) const
{
    UIMessage message(type);
    message.set(UIKey::kDeckId, static_cast<int>(m_player->GetDeckId()));
    return message;
}

// Queues a heap copy, so callers can pass a local message and go on changing or reusing it.
void DeckController::queueUIMessage(const UIMessage& message)
{
    zo::vekit::addOwned(m_outbox, std::make_unique<UIMessage>(message));
}

void DeckController::postFeatureUsed(const char* key)
{
    UIMessage message(kUIMsgFeatureUsed);
    message.set(UIKey::kText, String(key));
    queueUIMessage(message);
}

void DeckController::setTouchMode(int mode, const DeckSettings* settings)
{
    // Checked before m_touchMode changes, because it compares the mode being left with the one
    // being entered.
    if (!(isCountingMode(m_touchMode) && isCountingMode(mode)))
        flushActionCount();
    // Setting the mode that is already active makes the previous mode equal to it as well, and
    // then no touch mode message is queued.
    m_previousTouchMode = m_touchMode;
    m_touchMode = mode;
    m_player->SetSlicerMode(isCountingMode(mode));
    if (mode == kDeckModeSlicer)
        m_slicer->forgetIgnoredTouches();
    if (settings && mode == kDeckModeGridEdit)
        m_gridEdit->resetGridOffset();
    if (m_touchMode != m_previousTouchMode) {
        UIMessage message = deckMessage(kUIMsgDeckTouchMode);
        message.set(UIKey::kDeckScreenPosition, m_player->GetDeckIndex());
        message.set(UIKey::kIntValue, mode);
        queueUIMessage(message);
    }
    // An open loop-in is forgotten except while the stripe is navigated.
    if (mode != kDeckModeStripe && m_previousTouchMode == kDeckModeOpenLoop) {
        m_previousTouchMode = kDeckModeScratch;
        queueUIMessage(deckMessage(kUIMsgDeckRefresh));
    }
    if (settings && settings->masterClock && mode == kDeckModeSlicer)
        m_player->PrefetchLoop(*settings->masterClock);
}

// Flushing on a new name keeps the map at one entry at most, which flushActionCount relies on: it
// logs only when the size is exactly 1.
void DeckController::countAction(const String& name)
{
    if (m_actionCounts.size() == 1 && m_actionCounts.begin()->first != name)
        flushActionCount();
    ++m_actionCounts[name];
}

void DeckController::flushActionCount()
{
    if (m_actionCounts.size() == 1) {
        const auto& [name, count] = *m_actionCounts.begin();
        Analytics::logEvent(name, String("touches"), String::format("%u", count), false);
    }
    // Cleared only after logging, since the name and count above are references into the map.
    m_actionCounts.clear();
}

// Only notes the jump. A second request before the next service step replaces the first, and a
// count of 0 withdraws it. A request made while a prepared jump still waits is kept until that one
// has been executed.
void DeckController::requestBeatJump(int32_t count, int64_t lengthTicks)
{
    m_pendingJumpCount = count;
    m_pendingJumpLength = lengthTicks;
}

// Works in stages: the touch grid is stored, pad and button states are updated, tap tempo is dealt
// with, and only then do the components see the command. The early returns keep a command from
// reaching them.
bool DeckController::handleCommand(Command& command, DeckSettings& settings, Command& reply)
{
    const int id = command.getType();
    if (id == kCmdDeckSetTouchBeats) {
        float beats = 1.0f;
        command.getParam(CommandKey::kGridBeats, beats);
        // A controller or the robot may send no number (NaN, infinities) or a
        // huge one whose ticks do not fit: the comparisons turn both away.
        const int64_t grid = beats > 0.0f && beats <= kMaxTouchBeats
            ? static_cast<int64_t>(beats * static_cast<float>(kTicksPerBeat))
            : 0;
        // The freeze and slicer grids divide by it.
        if (grid > 0)
            m_touchGrid = grid;
        else
            zo::logger::Logger::instance().logf("Deck: touch grid of %g beats ignored\n", static_cast<double>(beats));
    }

    if (id == kCmdHotCuePadDown || id == kCmdHotCueButtonDown || id == kCmdHotCuePadUp || id == kCmdDeleteHotCue) {
        int index = -1;
        command.getParam(CommandKey::kPad, index);
        // The index addresses the state arrays below, so a bad one is dropped here and reported as
        // taken.
        if (!validPad(index))
            return true;
        const auto pad = static_cast<size_t>(index);
        bool edit = false;
        if (id == kCmdHotCuePadDown) {
            command.getParam(CommandKey::Cue::kPadEdit, edit);
            m_padStates[pad] = edit ? kPadPressedEdit : kPadPressed;
        } else if (id == kCmdHotCueButtonDown) {
            command.getParam(CommandKey::kShift, edit);
            m_buttonStates[pad] = edit ? kPadPressedEdit : kPadPressed;
        } else if (id == kCmdHotCuePadUp && m_padStates[pad] == kPadActed) {
            // The press was already used up by another action, so its release only resets the pad
            // and never reaches the cue handling.
            m_padStates[pad] = kPadIdle;
            return true;
        } else if (id == kCmdDeleteHotCue && m_buttonStates[pad] == kPadActed) {
            // Same for a button that markPressedButtonsActed has marked: the command ends the
            // press and deletes no cue.
            m_buttonStates[pad] = kPadIdle;
            return true;
        }
    }

    if (!m_gridLocked) {
        bool shift = false;
        command.getParam(CommandKey::kShift, shift);
        // Shift or a pad mode refresh resets the tap tempo and the command still goes on to the
        // components. With shift held, the alternate jog touch therefore counts as a reset, not as
        // a tap.
        if (shift || id == kCmdDeckPadModeRefresh) {
            queueUIMessage(UIMessage(kUIMsgTapTempoReset));
        } else if (id == kCmdDeckJogTouchAlt) {
            reply = Command(kCmdQueryDeckTap);
            reply.setParam(Command::kKeyDeckPosition, m_player->GetDeckIndex());
            return true;
        }
    }
    if (handleModeCommand(command, settings, reply))
        return true;
    // The touch grid and the jog's alternate touch (no tap on a locked grid)
    // are the deck's own in every mode.
    if (id == kCmdDeckSetTouchBeats || id == kCmdDeckJogTouchAlt)
        return true;
    // A command the current mode lists reached no part that took it; one
    // only other modes list, or one no mode uses, is ignored in this one.
    if (DeckModeCommands::noModeUses(id))
        return true;
    // True when only other modes list the command. False remains for one that this mode lists but
    // no part took, or that no mode lists.
    return !DeckModeCommands::modeTakes(m_touchMode, id) && DeckModeCommands::anyModeTakes(id);
}

// The deck does not start or stop the player here; it asks the session to, with the opposite of
// the current state.
void DeckController::answerPlayPause(Command& reply) const
{
    reply = Command(m_player->IsPlaying() ? kCmdPause : kCmdPlay);
    reply.setDeckId(static_cast<int>(m_player->GetDeckId()));
}

// The first component that returns true ends the chain, so the order sets priority: freeze and
// slicer gestures go before the general loop and cue commands, which would otherwise get a shared
// command first.
bool DeckController::handleModeCommand(Command& command, DeckSettings& settings, Command& reply)
{
    if (m_freeze->handleFreezeCommand(command, settings, reply)
        || m_slicer->handleSlicerCommand(command, settings, reply)
        || m_gridEdit->handleGridEditCommand(command, settings, reply)
        || m_waveform->handleStripeCommand(command, settings, reply)
        || m_jog->handleJogCommand(command, settings, reply) || m_jog->handleScratchCommand(command, settings, reply)
        || m_loops->handleWaveformLoopCommand(command, settings, reply))
        return true;
    // Every mode takes play/pause; the frozen-unlatched modes answer it
    // with their own gesture.
    if (command.getType() == kCmdPlayPause && m_touchMode >= kDeckModeScratch && m_touchMode <= kDeckModeOpenLoop
        && m_touchMode != kDeckModeFrozenUnlatched && m_touchMode != kDeckModeFrozenUnlatchedHW) {
        // Remembers where the deck was when a pause is asked for in the scratch, loop, held loop
        // and open loop modes. Stripe, freeze, slicer and grid edit modes keep the view position
        // they have.
        if (m_player->IsPlaying() && (m_touchMode <= kDeckModeHeldLoopUndocked || m_touchMode == kDeckModeOpenLoop))
            m_gestures.viewPosition = currentPlayTime(settings);
        answerPlayPause(reply);
        return true;
    }
    return m_loops->handleLoopCommand(command, settings, reply) || m_waveform->handleZoomCommand(command)
        || m_cues->handleCueCommand(command, settings, reply);
}

// The execute step stands before the prepare step, so a jump prepared in this call runs in the
// next one at the earliest. Without a master clock nothing happens and a requested jump stays
// waiting.
void DeckController::service(DeckSettings& settings, Command& reply)
{
    if (!settings.masterClock)
        return;
    const BeatClock& clock = *settings.masterClock;
    if (m_jumpPending && !m_player->IsStreamBusy()) {
        int64_t time = 0;
        m_player->ExecuteJump(clock, settings.masterTick, time);
        // A held deck takes the jump's time as its new scratch base, or the scratch would go on
        // from the place before the jump.
        if (m_player->IsHeld()) {
            m_gestures.scratchBase = time;
            m_gestures.scratchBaseStale = false;
        }
        reply = Command(kCmdResyncDeck);
        reply.setDeckId(static_cast<int>(m_player->GetDeckId()));
        // Entered again only after the jump has been executed, so the slicer starts from the new
        // position.
        if (m_touchMode == kDeckModeSlicer)
            m_slicer->enterSlicerFromLoop(settings);
        queueUIMessage(deckMessage(kUIMsgDeckRefresh));
        m_jumpPending = false;
    }
    if (m_pendingJumpCount != 0 && !m_jumpPending) {
        m_player->PrepareJump(clock, settings.masterTick, m_pendingJumpCount, m_pendingJumpLength);
        // Clearing the count frees the slot for a further request while m_jumpPending marks this
        // jump as prepared.
        m_pendingJumpCount = 0;
        m_jumpPending = true;
    }
}

// The player's messages come first, then the outbox in the order it was filled. Taking each
// message out hands its ownership to the caller and leaves the outbox empty.
bool DeckController::collectUIMessages(zo::vekit::SimplePtrArray<UIMessage*>& out)
{
    const bool fromPlayer = m_player->CollectUIMessages(out);
    if (m_outbox.count() == 0)
        return fromPlayer;
    while (!m_outbox.empty())
        out.add(m_outbox.takeAt(0));
    return true;
}

// Allows the margin on both sides of the track: with marginBeats 4, time may run from four beats
// before the start to four beats past the end. Without a clip there is no known length, so only
// the lower bound applies.
void DeckController::clampToTrack(int64_t& time, float marginBeats) const
{
    const int64_t margin = m_player->TicksToDuration(static_cast<int64_t>(marginBeats * kTicksPerBeat));
    time = std::max(time, -margin);
    if (m_player->GetClipCount() > 0)
        time = std::min(time, m_player->TicksToTime(m_player->GetLength()) + margin);
}

// Turns only plain presses into acted ones; buttons pressed for editing keep their state.
// handleCommand later swallows the delete command of an acted button.
void DeckController::markPressedButtonsActed()
{
    for (int32_t& state : m_buttonStates)
        if (state == kPadPressed)
            state = kPadActed;
}

// Gives 0 without a master clock, because the position is zero-initialised and then never filled
// in.
int64_t DeckController::currentPlayTime(const DeckSettings& settings) const
{
    DeckPlayPosition position {};
    if (settings.masterClock)
        m_player->GetPlayPosition(*settings.masterClock, position);
    return position.m_playTime;
}

// Does nothing without a master clock, so a running loop then stays on.
void DeckController::leaveLoop(DeckSettings& settings)
{
    if (settings.masterClock)
        m_player->EnableLoop(*settings.masterClock, settings.masterTick, false);
}

} // namespace zo::kesk
