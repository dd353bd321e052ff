/*
 * Turns controller actions into commands or direct bridge calls. Most functions build a Command,
 * add the deck and its parameters and pass it to send(); a sender made by getCommandCallback then
 * pushes it into the bridge's queue under the input lock. The jog, sync and bend functions call
 * the bridge themselves and take the same lock for that call. The lock is not recursive, so a
 * function that does both has to release it before it sends, and callers must not hold it either.
 */
#include "core/hardware/CommandSenders.h"

#include "vekit/base/Logger.h"

namespace ZO::PADO2 {

namespace {

// setFilter and setFilterOn both address this slot, one with a parameter value and the other with
// the locked flag.
constexpr int kFilterSlot = 4;
constexpr int kMixSlot = 3;

// An empty sender drops the command without a word; calling an empty std::function would throw
// std::bad_function_call.
void send(const CommandSender& sender, const Command& command)
{
    if (sender)
        sender(command);
}

// Starts a command that carries its deck under kKeyDeckPosition. setCrossfader does not use it,
// because its command carries kKeyDeckId instead.
Command deckCommand(int type, int deck)
{
    Command command(type);
    command.setParam(Command::kKeyDeckPosition, deck);
    return command;
}

} // namespace

std::mutex& controllerInputMutex()
{
    // A function-local static is built on first use, even with several threads arriving at once,
    // and gives all callers the same mutex.
    static std::mutex mutex;
    return mutex;
}

void getCommandCallback(CommandSender& sender, ControlBridge& bridge)
{
    // The lambda keeps a reference to the bridge, so the bridge must outlive each copy of the
    // sender. The lock is taken inside the call: a thread that already holds
    // controllerInputMutex() would deadlock here.
    sender = [&bridge](const Command& command) {
        std::lock_guard<std::mutex> lock(controllerInputMutex());
        bridge.pushCommand(command);
    };
}

void setCrossfader(const CommandSender& sender, float x)
{
    Command command(kCmdSetCrossfader);
    command.setParam(Command::kKeyDeckId, 1);
    // The deck id is a fixed 1, as the crossfader function takes no deck of its own.
    command.setParam(CommandKey::kCrossfader, 2.0f * x - 1.0f);
    // Stretches 0..1 to -1..1: x = 0.25 gives -0.5, and the middle, 0.5, gives 0.
    command.setParam(CommandKey::kFinalUpdate, true);
    command.setParam(CommandKey::kByHardware, true);
    send(sender, command);
}

void setMonitorVolume(const CommandSender& sender, float x)
{
    Command command(kCmdSetMonitorVolume);
    command.setParam(CommandKey::kValue, x);
    send(sender, command);
}

void setCueMix(const CommandSender& sender, float x)
{
    Command command(kCmdSetCueMix);
    command.setParam(CommandKey::kValue, x);
    send(sender, command);
}

void setDeckGain(const CommandSender& sender, int deck, float x)
{
    Command command = deckCommand(kCmdSetDeckGain, deck);
    // The control's middle is unity and its end is double: x = 0.5 sends 1.0, x = 1 sends 2.0.
    command.setParam(CommandKey::kValue, 2.0f * x);
    command.setParam(CommandKey::kByHardware, true);
    send(sender, command);
}

void setDeckMixValue(const CommandSender& sender, int deck, float x)
{
    Command command = deckCommand(kCmdSetDeckMixValue, deck);
    // The same slot number as kMixSlot. Here a single kValue goes out under its own command, while
    // setEqBands sends three parameters for that slot through kCmdSelectDeckFx.
    command.setParam(CommandKey::kFxSlot, 3);
    command.setParam(CommandKey::kValue, x);
    command.setParam(CommandKey::kByHardware, true);
    send(sender, command);
}

void playPause(const CommandSender& sender, int deck)
{
    send(sender, deckCommand(kCmdPlayPause, deck));
}

void toggleDeckCue(const CommandSender& sender, int deck)
{
    send(sender, deckCommand(kCmdToggleDeckCue, deck));
}

void hotCuePad(const CommandSender& sender, int deck, bool pressed, bool shift, int pad)
{
    Command command = deckCommand(pressed ? kCmdHotCueButtonDown : kCmdDeleteHotCue, deck);
    command.setParam(CommandKey::kShift, shift);
    command.setParam(CommandKey::kPad, pad);
    send(sender, command);
}

void stepBeatQuantize(const CommandSender& sender, bool flag)
{
    Command command(kCmdStepBeatQuantize);
    // The flag goes out inverted, so true sends kUp as false; cycleTempoRange passes its flag on
    // unchanged.
    command.setParam(CommandKey::kUp, !flag);
    send(sender, command);
}

void cycleTempoRange(const CommandSender& sender, bool flag)
{
    Command command(kCmdCycleTempoRange);
    command.setParam(CommandKey::kUp, flag);
    send(sender, command);
}

void toggleLoop(const CommandSender& sender, int deck, bool flag)
{
    zo::logger::Logger::instance().logf("toggleLoop called");
    Command command = deckCommand(kCmdBeatLoop, deck);
    command.setParam(CommandKey::Loop::kButtonDown, flag);
    send(sender, command);
}

void OnLoopBtnEvent(const CommandSender& sender, int deck, int button, bool pressed, bool shift)
{
    zo::logger::Logger::instance().logf("OnLoopBtnEvent(%d, %d, %s)", deck, button, pressed ? "TRUE" : "FALSE");
    // Button 0 is the loop-in button and any other number counts as loop-out. Press and release
    // have separate command ids, so button 1 released sends kCmdLoopOutRelease.
    const CommandId type
        = button == 0 ? (pressed ? kCmdLoopIn : kCmdLoopInRelease) : (pressed ? kCmdLoopOut : kCmdLoopOutRelease);
    Command command = deckCommand(type, deck);
    command.setParam(CommandKey::kShift, shift);
    send(sender, command);
}

void toggleKeylock(const CommandSender& sender, int deck)
{
    Command command = deckCommand(kCmdToggleKeylock, deck);
    // Toggling keylock also asks for the collected tempo taps to be cleared.
    command.setParam(CommandKey::Tempo::kClearTaps, true);
    send(sender, command);
}

void refreshPadMode(const CommandSender& sender, int deck, int)
{
    send(sender, deckCommand(kCmdDeckPadModeRefresh, deck));
}

void toggleDriftMode(const CommandSender& sender, int deck)
{
    send(sender, deckCommand(kCmdToggleDriftMode, deck));
}

// Selects the filter slot and sets its first parameter. The locked key is left out, so the command
// itself says nothing about switching the filter on or off; setFilterOn sends that.
void setFilter(const CommandSender& sender, int deck, float x)
{
    Command command = deckCommand(kCmdSelectDeckFx, deck);
    command.setParam(CommandKey::kFxSlot, kFilterSlot);
    command.setParam(CommandKey::Fx::kParameter1, x);
    command.setParam(CommandKey::kByHardware, true);
    send(sender, command);
}

void setFxParameter(
    const CommandSender& sender, int deck, int slot, bool flag, bool hasSecond, float first, float second)
{
    Command command = deckCommand(kCmdSelectDeckFx, deck);
    command.setParam(CommandKey::kFxSlot, slot);
    command.setParam(CommandKey::Fx::kParameter1, first);
    // Without a second value the key is left out altogether, rather than sent as 0, which would
    // look like a real setting. The value in second is then ignored.
    if (hasSecond)
        command.setParam(CommandKey::Fx::kParameter2, second);
    command.setParam(CommandKey::kByHardware, true);
    command.setParam(CommandKey::Fx::kSetParameters, flag);
    send(sender, command);
}

void stepDeckGain(const CommandSender& sender, int deck, int steps)
{
    Command command = deckCommand(kCmdStepDeckGain, deck);
    command.setParam(CommandKey::kSteps, steps);
    command.setParam(CommandKey::kByHardware, true);
    send(sender, command);
}

void setLiveInputVolume(const CommandSender& sender, float x)
{
    Command command(kCmdSetLiveInputVolume);
    command.setParam(CommandKey::kValue, x);
    send(sender, command);
}

void setFilterOn(const CommandSender& sender, int deck, bool on)
{
    // Carries the on state but no parameter, the counterpart of setFilter for the same slot.
    Command command = deckCommand(kCmdSelectDeckFx, deck);
    command.setParam(CommandKey::kFxSlot, kFilterSlot);
    command.setParam(CommandKey::Fx::kLocked, on);
    command.setParam(CommandKey::kByHardware, true);
    send(sender, command);
}

// Differs from setFxSlotOn in the command id and in marking the change as made by hardware; both
// carry the slot and the wanted state under kLocked.
void toggleFxSlot(const CommandSender& sender, int deck, int slot, bool on)
{
    Command command = deckCommand(kCmdToggleFxSlot, deck);
    command.setParam(CommandKey::kFxSlot, slot);
    command.setParam(CommandKey::kByHardware, true);
    command.setParam(CommandKey::Fx::kLocked, on);
    send(sender, command);
}

void toggleMixerFxMode(const CommandSender& sender, int deck)
{
    send(sender, deckCommand(kCmdToggleMixerFxMode, deck));
}

void setFxSlotOn(const CommandSender& sender, int deck, int slot, bool on)
{
    Command command = deckCommand(kCmdSelectDeckFx, deck);
    command.setParam(CommandKey::kFxSlot, slot);
    command.setParam(CommandKey::Fx::kLocked, on);
    send(sender, command);
}

void setEqBands(const CommandSender& sender, int deck, int, float a, float b, float c)
{
    Command command = deckCommand(kCmdSelectDeckFx, deck);
    // The slot is fixed, so the unnamed int argument has no effect on the command.
    command.setParam(CommandKey::kFxSlot, kMixSlot);
    command.setParam(CommandKey::Fx::kParameter1, a);
    command.setParam(CommandKey::Fx::kParameter2, b);
    command.setParam(CommandKey::Fx::kParameter3, c);
    command.setParam(CommandKey::kByHardware, true);
    send(sender, command);
}

void reportControllerState(const CommandSender& sender, int deck, bool b, bool c)
{
    // Shares its command id with the connect and disconnect notices of DeviceConnectionMgr. Those
    // carry kEnable and a kind, while this one carries a deck and the two effect-control flags, so
    // a receiver has to tell them apart by their keys.
    Command command = deckCommand(kCmdControllerConnection, deck);
    command.setParam(CommandKey::Controller::kFxControlsLow, b);
    command.setParam(CommandKey::Controller::kFxControlsHigh, c);
    send(sender, command);
}

void loopSize(const CommandSender& sender, int deck, int steps, bool shift)
{
    zo::logger::Logger::instance().logf("loopSize called");
    Command command = deckCommand(kCmdLoopSizeStep, deck);
    command.setParam(CommandKey::kSteps, steps);
    command.setParam(CommandKey::kShift, shift);
    send(sender, command);
}

void stepZoomOrAction(const CommandSender& sender, int deck, int steps, bool zoom, bool c)
{
    // The two uses differ in id and keys: zooming sends only steps and deck, and c is ignored; the
    // other action also carries c as kByButton.
    Command command(zoom ? kCmdStepWaveformZoom : kCmdDeckAction65);
    command.setParam(CommandKey::kSteps, steps);
    command.setParam(Command::kKeyDeckPosition, deck);
    if (!zoom)
        command.setParam(CommandKey::Freeze::kByButton, c);
    send(sender, command);
}

void tapOrBack(const CommandSender& sender, bool shift, bool tap)
{
    // Tapping wins over going back, and shift plays no part in it.
    if (tap) {
        send(sender, Command(kCmdTapTempo));
        return;
    }
    Command command(kCmdBrowserBack);
    command.setParam(CommandKey::Library::kPreviousPane, shift);
    send(sender, command);
}

void queryBrowserFocus(const CommandSender& sender, bool shift)
{
    Command command(kCmdQueryBrowserFocus);
    command.setParam(CommandKey::kShift, shift);
    send(sender, command);
}

void browseOrNudgeTempo(const CommandSender& sender, bool shift, int steps, bool nudge)
{
    // A nudge turns each step into 1.0 of kBpmDelta, so -3 steps send -3.0, and marks it as final.
    // Shift is not used on this path; only scrolling passes it on.
    if (nudge) {
        Command command(kCmdNudgeMasterTempo);
        command.setParam(CommandKey::Tempo::kBpmDelta, static_cast<float>(steps));
        command.setParam(CommandKey::kFinalUpdate, true);
        send(sender, command);
        return;
    }
    Command command(kCmdBrowserScroll);
    command.setParam(CommandKey::kSteps, steps);
    command.setParam(CommandKey::kShift, shift);
    send(sender, command);
}

void clearTapTempo(const CommandSender& sender)
{
    send(sender, Command(kCmdClearTapTempo));
}

void loadOrDuplicateDeck(const CommandSender& sender, bool duplicate, int deck)
{
    // The deck travels the same way in both cases; only the id tells duplicating from selecting a
    // deck to load.
    send(sender, deckCommand(duplicate ? kCmdDuplicateDeck : kCmdSelectDeckForLoad, deck));
}

void showFxPanel(const CommandSender& sender, int deck, bool on)
{
    Command command = deckCommand(kCmdShowFxPanel, deck);
    command.setParam(CommandKey::kEnable, on);
    command.setParam(CommandKey::kByHardware, true);
    send(sender, command);
}

void showDeckPanel(const CommandSender& sender, int deck, bool on)
{
    Command command = deckCommand(kCmdShowDeckPanel, deck);
    command.setParam(CommandKey::kEnable, on);
    command.setParam(CommandKey::kByHardware, true);
    send(sender, command);
}

void jogTouchAlt(const CommandSender& sender, int deck)
{
    // The same command that setBendHeldAndNotify sends when the hold begins, but without touching
    // the bridge's bend state.
    send(sender, deckCommand(kCmdDeckJogTouchAlt, deck));
}

void restartTrackButton(const CommandSender& sender, int deck, bool pressed, bool b, bool c)
{
    Command command = deckCommand(pressed ? kCmdRestartTrack : kCmdDeckJumpPosition, deck);
    command.setParam(CommandKey::Cue::kSetCueHere, b);
    command.setParam(CommandKey::kShift, c);
    send(sender, command);
}

void slicerButton(const CommandSender& sender, int deck, bool pressed)
{
    send(sender, deckCommand(pressed ? kCmdFreezeButtonDown : kCmdFreezeButtonUp, deck));
}

void storeFxSnapshot(const CommandSender& sender, int deck)
{
    send(sender, deckCommand(kCmdStoreFxSnapshot, deck));
}

void recallFxSnapshot(const CommandSender& sender, int deck)
{
    send(sender, deckCommand(kCmdRecallFxSnapshot, deck));
}

void sendDeckCommand126(const CommandSender& sender, int deck)
{
    send(sender, deckCommand(kCmdGridOffsetCommit, deck));
}

void setBendHeldAndNotify(const CommandSender& sender, ControlBridge& bridge, int deck, bool held)
{
    {
        // The block ends the lock before send(), because the queue sender takes the same mutex and
        // would otherwise wait for itself. The bridge's state is set first, so the hold is already
        // in place when the command is queued.
        std::lock_guard<std::mutex> lock(controllerInputMutex());
        bridge.setBendHeld(deck, held);
    }
    send(sender, deckCommand(held ? kCmdDeckJogTouchAlt : kCmdPostFlag198Off, deck));
}

void nudgeJog(const CommandSender& sender, ControlBridge& bridge, int deck)
{
    float bend = 0.0f;
    {
        std::lock_guard<std::mutex> lock(controllerInputMutex());
        // When the bridge reports no bend, the value is set to 0 again, so nothing that getBend
        // may have left in the variable is sent. The inner block releases the lock before send(),
        // as in setBendHeldAndNotify.
        if (!bridge.getBend(deck, bend))
            bend = 0.0f;
    }
    Command command(kCmdTempoFader);
    command.setParam(CommandKey::Tempo::kFaderValue, bend);
    command.setParam(Command::kKeyDeckPosition, deck);
    // Sent with every call, together with a zero bend as well.
    command.setParam(CommandKey::Tempo::kFaderReset, true);
    send(sender, command);
}

void sendJogEvent(ControlBridge& bridge, int deck, const JogEvent& event)
{
    // The call goes straight to the bridge, not through the queue, so the lock has to be taken
    // here: input threads of several devices may arrive at the same time.
    std::lock_guard<std::mutex> lock(controllerInputMutex());
    bridge.onJog(deck, event);
}

void jogTouch(ControlBridge& bridge, int deck, bool touched, bool shift)
{
    std::lock_guard<std::mutex> lock(controllerInputMutex());
    bridge.onJogTouch(deck, touched, shift);
}

void pressSyncButton(ControlBridge& bridge, int deck)
{
    std::lock_guard<std::mutex> lock(controllerInputMutex());
    bridge.pressSync(deck);
}

void setJogBend(ControlBridge& bridge, int deck, float x)
{
    std::lock_guard<std::mutex> lock(controllerInputMutex());
    // Turns the control's direction round and centres it: x = 0.5 gives 0 and x = 0.75 gives -0.5.
    bridge.setBend(deck, 1.0f - 2.0f * x);
}

void checkJogIdle(ControlBridge& bridge, ControlState& state)
{
    // The lock is held until state has been filled, so jog events from other input threads wait
    // until the idle check is over.
    std::lock_guard<std::mutex> lock(controllerInputMutex());
    bridge.checkIdle(state);
}

} // namespace ZO::PADO2
