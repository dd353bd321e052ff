#include "core/hardware/CommandSenders.h"

#include "vekit/base/Logger.h"

namespace ZO::PADO2 {

namespace {

constexpr int kKeyValue = 7;
constexpr int kKeyCrossfader = 8;
constexpr int kKeyFlag = 12;
constexpr int kKeyFinal = 17;
constexpr int kKeyPad = 39;
constexpr int kKeyShift = 57;
constexpr int kKeySlot = 77;
constexpr int kKeyFromHardware = 82;

void send(const CommandSender& sender, const Command& command)
{
    if (sender)
        sender(command);
}

Command deckCommand(int type, int deck)
{
    Command command(type);
    command.setParam(Command::kKeyDeckPosition, deck);
    return command;
}

} // namespace

std::mutex& controllerInputMutex()
{
    static std::mutex mutex;
    return mutex;
}

void getCommandCallback(CommandSender& sender, ControlBridge& bridge)
{
    sender = [&bridge](const Command& command) {
        std::lock_guard<std::mutex> lock(controllerInputMutex());
        bridge.pushCommand(command);
    };
}

void setCrossfader(const CommandSender& sender, float x)
{
    Command command(kCmdSetCrossfader);
    command.setParam(Command::kKeyDeckId, 1);
    command.setParam(kKeyCrossfader, 2.0f * x - 1.0f);
    command.setParam(kKeyFinal, true);
    command.setParam(kKeyFromHardware, true);
    send(sender, command);
}

void setMonitorVolume(const CommandSender& sender, float x)
{
    Command command(kCmdSetMonitorVolume);
    command.setParam(kKeyValue, x);
    send(sender, command);
}

void setCueMix(const CommandSender& sender, float x)
{
    Command command(kCmdSetCueMix);
    command.setParam(kKeyValue, x);
    send(sender, command);
}

void setDeckGain(const CommandSender& sender, int deck, float x)
{
    Command command = deckCommand(kCmdSetDeckGain, deck);
    command.setParam(kKeyValue, 2.0f * x);
    command.setParam(kKeyFromHardware, true);
    send(sender, command);
}

void setDeckMixValue(const CommandSender& sender, int deck, float x)
{
    Command command = deckCommand(kCmdSetDeckMixValue, deck);
    command.setParam(kKeySlot, 3);
    command.setParam(kKeyValue, x);
    command.setParam(kKeyFromHardware, true);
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
    command.setParam(kKeyShift, shift);
    command.setParam(kKeyPad, pad);
    send(sender, command);
}

void stepBeatQuantize(const CommandSender& sender, bool flag)
{
    Command command(kCmdStepBeatQuantize);
    command.setParam(kKeyFlag, !flag);
    send(sender, command);
}

void cycleTempoRange(const CommandSender& sender, bool flag)
{
    Command command(kCmdCycleTempoRange);
    command.setParam(kKeyFlag, flag);
    send(sender, command);
}

void toggleLoop(const CommandSender& sender, int deck, bool flag)
{
    zo::logger::Logger::instance().logf("toggleLoop called");
    Command command = deckCommand(kCmdBeatLoop, deck);
    command.setParam(kKeyFlag, flag);
    send(sender, command);
}

void OnLoopBtnEvent(const CommandSender& sender, int deck, int button, bool pressed, bool shift)
{
    zo::logger::Logger::instance().logf("OnLoopBtnEvent(%d, %d, %s)", deck, button, pressed ? "TRUE" : "FALSE");
    int type = button == 0 ? (pressed ? 44 : 45) : (pressed ? 46 : 47);
    Command command = deckCommand(type, deck);
    command.setParam(kKeyShift, shift);
    send(sender, command);
}

void sendJogEvent(ControlBridge& bridge, int deck, const JogEvent& event)
{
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
    bridge.setBend(deck, 1.0f - 2.0f * x);
}

void checkJogIdle(ControlBridge& bridge, ControlState& state)
{
    std::lock_guard<std::mutex> lock(controllerInputMutex());
    bridge.checkIdle(state);
}

} // namespace ZO::PADO2
