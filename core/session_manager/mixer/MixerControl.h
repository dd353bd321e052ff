#pragma once

#include <cstdint>

class Command;

namespace zo::kesk {

class DeckPlayer;
class MixerSessionLink;
class SessionServices;

// The mixer as the screens and controllers move it: the channel faders and
// gains, the crossfader (sharp or smooth), each deck's headphone cue and
// the mix set's effects, gains and crossfader handed to the engine's tracks.
// It also keeps whether a maker accessory is connected, which decides the
// gains and crossfader a controller starts with.
class MixerControl {
public:
    MixerControl(SessionServices& services, MixerSessionLink& session);

    // `kCmdSetDeckGain`, `kCmdStepDeckGain`, `kCmdSetDeckMixValue`, `kCmdSetCrossfader`, `kCmdToggleDeckCue` and
    // `kCmdSetSharpCrossfade`; false for an id it does not execute.
    bool handleMixerCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);

    // The mix set's effects, gains and crossfader into the engine's tracks.
    void applyMixSetToEngine();
    // A screen (byHardware false) or controller move of the crossfader;
    // a final screen update hands over to a held hardware value.
    void setCrossfader(bool final, bool byHardware, float value);
    // A crossfader move from `from` to `to` between two samples of the
    // engine's clock that the audio thread makes by itself, in the crossfader's
    // present mode, until endCrossfaderMove (the automatic mode's hand-over).
    void scheduleCrossfaderMove(int64_t startSample, int64_t endSample, float from, float to);
    void endCrossfaderMove();
    // `kCmdSetDeckMixValue`: a screen touch (not hardware, not final) holds the screen's
    // value; hardware moves meanwhile are held aside; the final screen
    // update hands over to the held hardware value when the controller has
    // feature bit 15.
    void setDeckVolume(uint32_t deckId, float value, bool hardware, bool final);
    // `kCmdStepDeckGain`: one tenth up or down, within 0..4.
    void stepDeckGain(const Command& command);
    void toggleDeckCue(const unsigned& deckId);
    // Every deck at 0.8 with its equaliser on and centred (the external
    // mixer's switch).
    void resetDeckMix();
    void setHardwareConnected(bool connected);
    bool isHardwareConnected() const { return m_hardwareConnected; }
    void setSharpCrossfader(bool on) { m_sharpCrossfader = on; }
    bool isSharpCrossfader() const { return m_sharpCrossfader; }

private:
    void setSharpCrossfadeFromCommand(const Command& command);

    SessionServices& m_services;
    MixerSessionLink& m_session;
    bool m_sharpCrossfader = false;
    bool m_hardwareConnected = false; // a maker accessory is connected
};

} // namespace zo::kesk
