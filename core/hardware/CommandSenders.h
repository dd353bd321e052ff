#pragma once

#include <functional>
#include <mutex>

#include "vekit/base/Command.h"
#include "vekit/base/ControlBridge.h"
#include "vekit/base/JogEvent.h"

class ControlState;

namespace ZO::PADO2 {

// Where a mapping's commands go: by getCommandCallback, into the control
// bridge's queue, drained by the main thread once per frame.
using CommandSender = ControlBridge::CommandSender;

// Every connected device has its own input thread, but the bridge's queue
// and jog state take one producer: the controller side serialises its calls
// into the bridge with this lock. The main-thread consumer takes no lock.
std::mutex& controllerInputMutex();

// Fills sender with a function that pushes a copy of each command into
// bridge's queue under the controller input lock; a full queue drops the
// command with the bridge's overflow line.
void getCommandCallback(CommandSender& sender, ControlBridge& bridge = ControlBridge::instance());

// The senders: each builds one command and hands it to the sender. Values
// x are 0..1 unless said otherwise.
void setCrossfader(const CommandSender& sender, float x);
void setMonitorVolume(const CommandSender& sender, float x);
void setCueMix(const CommandSender& sender, float x);
void setDeckGain(const CommandSender& sender, int deck, float x);
void setDeckMixValue(const CommandSender& sender, int deck, float x);
void playPause(const CommandSender& sender, int deck);
void toggleDeckCue(const CommandSender& sender, int deck);
void hotCuePad(const CommandSender& sender, int deck, bool pressed, bool shift, int pad);
void stepBeatQuantize(const CommandSender& sender, bool flag);
void cycleTempoRange(const CommandSender& sender, bool flag);
void toggleLoop(const CommandSender& sender, int deck, bool flag);
void OnLoopBtnEvent(const CommandSender& sender, int deck, int button, bool pressed, bool shift);
void toggleKeylock(const CommandSender& sender, int deck);
void refreshPadMode(const CommandSender& sender, int deck, int ignored);
void toggleDriftMode(const CommandSender& sender, int deck);
// Effect slot 4 is the filter; slot -1 means no slot is selected.
void setFilter(const CommandSender& sender, int deck, float x);
void setFxParameter(
    const CommandSender& sender, int deck, int slot, bool flag, bool hasSecond, float first, float second);
void stepDeckGain(const CommandSender& sender, int deck, int steps);
void setLiveInputVolume(const CommandSender& sender, float x);
void setFilterOn(const CommandSender& sender, int deck, bool on);
void toggleFxSlot(const CommandSender& sender, int deck, int slot, bool on);
void toggleMixerFxMode(const CommandSender& sender, int deck);
void setFxSlotOn(const CommandSender& sender, int deck, int slot, bool on);
void setEqBands(const CommandSender& sender, int deck, int ignored, float a, float b, float c);
void reportControllerState(const CommandSender& sender, int deck, bool b, bool c);
void loopSize(const CommandSender& sender, int deck, int steps, bool shift);
void stepZoomOrAction(const CommandSender& sender, int deck, int steps, bool zoom, bool c);
void tapOrBack(const CommandSender& sender, bool shift, bool tap);
void queryBrowserFocus(const CommandSender& sender, bool shift);
void browseOrNudgeTempo(const CommandSender& sender, bool shift, int steps, bool nudge);
void clearTapTempo(const CommandSender& sender);
void loadOrDuplicateDeck(const CommandSender& sender, bool duplicate, int deck);
void showFxPanel(const CommandSender& sender, int deck, bool on);
void showDeckPanel(const CommandSender& sender, int deck, bool on);
void jogTouchAlt(const CommandSender& sender, int deck);
void restartTrackButton(const CommandSender& sender, int deck, bool pressed, bool b, bool c);
void slicerButton(const CommandSender& sender, int deck, bool pressed);
void storeFxSnapshot(const CommandSender& sender, int deck);
void recallFxSnapshot(const CommandSender& sender, int deck);
// The beat-grid editing keep-alive, sent while the deck edits its grid.
void sendDeckCommand126(const CommandSender& sender, int deck);
// Sets the bend hold in the bridge, then sends `kCmdDeckJogTouchAlt`
// (held) or `kCmdPostFlag198Off` (released).
void setBendHeldAndNotify(const CommandSender& sender, ControlBridge& bridge, int deck, bool held);
// Sends the deck's current bend (0 without one) as a tempo-fader command.
void nudgeJog(const CommandSender& sender, ControlBridge& bridge, int deck);

// The senders that go to the bridge's jog state instead of its queue.
void sendJogEvent(ControlBridge& bridge, int deck, const JogEvent& event);
void jogTouch(ControlBridge& bridge, int deck, bool touched, bool shift);
void pressSyncButton(ControlBridge& bridge, int deck);
// The bend is 1 - 2x: +1 at x = 0, -1 at x = 1.
void setJogBend(ControlBridge& bridge, int deck, float x);
// Resets decks without jog input for the idle time, then fills state with
// the session manager's latest published record.
void checkJogIdle(ControlBridge& bridge, ControlState& state);

} // namespace ZO::PADO2
