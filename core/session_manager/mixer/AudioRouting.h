#pragma once

#include <cstdint>

#include "vekit/base/String.h"

class Command;

namespace zo::kesk {

class DeckPlayer;
class MixerControl;
class MixerSessionLink;
class SessionServices;

// The audio interface and where the mix goes: detects what the engine's
// device is and names it, routes master and cue to its output pairs by the
// route stored under its name, keeps the interface volumes (master, monitor,
// cue mix) and the split output, switches the external-mixer mode, and
// tells the screens.
class AudioRouting {
public:
    AudioRouting(SessionServices& services, MixerControl& mixer, MixerSessionLink& session);

    // `kCmdSetInterfaceMasterVolume`, `kCmdQueryInterfaceMasterVolume`, `kCmdSetLiveInputVolume`,
    // `kCmdToggleSplitOutput`, `kCmdSetSplitOutput`, `kCmdSetMonitorVolume`, `kCmdSetCueMix` and
    // `kCmdRerouteAudioOutputs`; false for an id it does not execute.
    bool handleRoutingCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);

    // Detects the engine's output device (name, channels, port) and routes
    // master and cue by the route stored under its name; without force
    // nothing happens while the output channel count stays the last one.
    void refreshHardware(bool force);
    // The output pair of the route text's character at index: its digit,
    // or 0 for a missing or other character.
    static int outputPairOf(const zo::vekit::String& route, int index);
    // The next detection takes the device for a new one ("no output port"
    // before it): after the output restarted or the session was restored.
    void forgetInterface();
    // The monitor volume, cue mix and master volume the current interface
    // keeps: the stored ones without a maker accessory, the audio
    // interface's own with it, unity with another accessory.
    void applyInterfaceVolumes();

    // `kCmdSetInterfaceMasterVolume`: the interface's master volume, or a deferred notice that
    // the route has none.
    void setMasterVolume(float volume);
    // `kCmdQueryInterfaceMasterVolume`: the interface's master volume (`kUIMsgMasterVolume`), or that it has none.
    void postMasterVolume();
    // `kCmdSetMonitorVolume` and `kCmdSetCueMix`; stored per route kind, saved with the next save.
    void setMonitorVolume(const float& volume);
    void setCueMix(const float& position);
    // False when the split-output notice was posted instead (the first
    // switch-on on a device of at most 3 outputs).
    bool checkSplitMonoNotice();
    void setSplitOutput(bool on);
    // `kCmdToggleSplitOutput` (the monitor button): the split output flips.
    void toggleSplitOutput();
    // `kCmdRerouteAudioOutputs`: a pair of -1 keeps the current one; pairs
    // that would collide move out of each other's way.
    void rerouteOutputs(int mainPair, int monitorPair, bool externalMixer);
    void setExternalMixerMode(bool on);
    // `kUIMsgAudioRouting`: the split output and whether the route can split or monitor.
    void postAudioRouting();

    bool isDeckControllerConnected() const;
    // The engine's current device is external and one of the maker's.
    bool isMakerInterfaceConnected();
    zo::vekit::String getInterfaceDisplayName() const;
    void postHardwareState();

private:
    // An external interface outside external-mixer mode.
    bool isMasterVolumeAvailable() const;
    bool isFennelOutput() const;
    // The detected device's name; controller is set for the maker's controllers.
    zo::vekit::String nameInterface(bool external, bool headphones, bool speaker, bool& controller);
    void postInterfaceState(const zo::vekit::String& route, bool audioMonitor, bool enable, int channels);

    SessionServices& m_services;
    MixerControl& m_mixer;
    MixerSessionLink& m_session;
    zo::vekit::String m_interfaceName;
    int m_lastOutputChannelCount = -1;
    int m_previousOutputChannelCount = 0;
    bool m_externalInterface = false;
    bool m_headphones = false;
    bool m_splitMode = false;
    bool m_audioMonitor = false;
};

} // namespace zo::kesk
