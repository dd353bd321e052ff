#pragma once

namespace zo::kesk {

class AudioRouting;
class InterAppDeckLink;
class SessionServices;

// The inter-app audio port, serviced each frame: the hardware message when
// a maker's interface comes or goes, the port's per-deck triggers, and its
// connection, which blocks streamed tracks and re-detects the hardware.
class InterAppAudio {
public:
    InterAppAudio(SessionServices& services, AudioRouting& routing, InterAppDeckLink& decks);

    void update();
    // The shell keeps the audio device running while the port is connected
    // or its host runs.
    bool keepsAudioAlive();

private:
    void onConnectionChanged(bool connected);

    SessionServices& m_services;
    AudioRouting& m_routing;
    InterAppDeckLink& m_decks;
    // The last hardware message sent, connected, and connected without the
    // routing service.
    bool m_lastHardwareMessage = false;
    bool m_interAppConnected = false;
    bool m_interAppViaIAA = false;
};

} // namespace zo::kesk
