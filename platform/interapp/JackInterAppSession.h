#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/audio/device/AudiobusManager.h"
#include "core/audio/device/InterAppAudioSession.h"
#include "core/audio/engine/HandOverRing.h"
#include "platform/interapp/JackClientCloser.h"
#include "platform/interapp/JackServerSearch.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;
typedef uint32_t jack_nframes_t;

namespace zo::platform::interapp {

// The inter-app audio service over JACK: one client with a stereo pair of
// output ports carrying engine outputs 0/1 and one MIDI input port whose
// note-ons are the four triggers (60 "Deck A Play", 61 "Deck A Loop", 62
// "Deck B Play", 63 "Deck B Loop"). The engine's audio thread hands each
// buffer over through a HandOverRing that the JACK process callback pulls
// from; the ring holds the delay near one engine buffer whatever the two
// clocks do. Trigger presses go through a lock-free queue to the main thread;
// nothing runs on JACK's thread but copying. Every call that waits on the
// server (opening, registering, activating and closing a client) runs off
// the main thread, and one that never ends is left behind with its client;
// only connect's first client is opened and made ready on the caller's
// thread.
class JackInterAppSession : public zo::kesk::InterAppAudioSession {
public:
    static constexpr int kFirstTriggerNote = 60;
    static constexpr int kTriggerCount = 4;
    static constexpr std::chrono::seconds kReconnectInterval { 2 };
    // How long the client of a server that went away may take to close
    // before it is left behind and the looks go on.
    static constexpr std::chrono::seconds kCloseBound { 2 };

    // Closes the client on a thread, waiting a bounded time.
    ~JackInterAppSession() override;

    // Connects to the running JACK server (the default one, or
    // $JACK_DEFAULT_SERVER); null with one log line when none answers. It
    // and addSenderPort wait on the server: for a command-line run, not the
    // application's main thread (lookFor).
    static std::unique_ptr<JackInterAppSession> connect(const std::string& clientName = "Turnova DJ");
    // A session that is not connected yet: keepConnected looks for the
    // server off the main thread, at once and then every
    // kReconnectInterval, and registers the port when one answers (one log
    // line when none answered the first look, one when it is found).
    // Nothing at start waits for a server, and one started later is found.
    // While no server runs a look costs one connect to its socket and no
    // thread. lookInterval: kReconnectInterval, shorter in tests.
    static std::unique_ptr<JackInterAppSession> lookFor(
        const std::string& clientName = "Turnova DJ", std::chrono::milliseconds lookInterval = kReconnectInterval);
    // Factories for AudiobusManager::SetSessionFactory: connect (the
    // engine's port is there when the engine is made) and lookFor.
    static zo::kesk::AudiobusManager::SessionFactory factory();
    static zo::kesk::AudiobusManager::SessionFactory lookingFactory();

    // Before the server is found, keeps what the port will be and says yes.
    bool addSenderPort(const std::string& name, const std::string& title, int sampleRate, int channels) override;
    void send(const int32_t* const* buffers, int channels, int frames, uint64_t hostTime) override;
    bool isPortMuted() const override { return false; }
    bool isConnected() const override;
    bool isAudiobusConnected() const override { return false; }
    bool isHostApplicationRunning() const override;
    // Whether the client of a server that went away is still being closed.
    bool isClosingLostClient() const { return m_closer != nullptr; }
    std::vector<std::string> receiverTitles() const override;
    void pollTriggers(const std::function<void(int)>& fn) override;
    // Without a server (it went away, or was not found yet): a new client
    // is looked for on a thread at most every kReconnectInterval and gets
    // the same ports; one log line when the server is lost, one when it is
    // back. The lost server's client is closed on a thread first; one that
    // has not closed within kCloseBound is left behind (one log line).
    // Never waits.
    void keepConnected() override;

    // Full names of the ports ("client:port"), empty before addSenderPort.
    std::string outputPortName(int index) const;
    std::string midiPortName() const;
    // The hand-over's counters (frames dropped, silence inserted, buffers lost).
    const zo::kesk::HandOverRing& handOver() const;

    // Decodes one MIDI event: the trigger index of a note-on with velocity
    // above 0 on notes 60..63, else -1 (running status, SysEx and other
    // messages included).
    static int triggerForMidi(const uint8_t* data, size_t size);

    // For tests: what closes a client of a lost server (jack_client_close;
    // a stand-in may hang, as the library can); null restores it.
    using CloseFunction = void (*)(jack_client_t*);
    static void setCloseForTests(CloseFunction close);

private:
    struct Link;
    JackInterAppSession(jack_client_t* client, std::string clientName);
    // Starts closing the client of a server that went away.
    void detach();
    // Takes a client a look opened and prepared.
    void attach(jack_client_t* client);
    static int processCallback(jack_nframes_t frames, void* arg);
    static void shutdownCallback(void* arg);

    jack_client_t* m_client;
    const std::string m_clientName;
    // What addSenderPort was given, for a reconnection.
    std::string m_portTitle;
    int m_sampleRate = 0;
    // A server was attached once (its return is "back", not "found").
    bool m_wasAttached = false;
    bool m_absenceLogged = false;
    std::chrono::steady_clock::time_point m_nextTry {};
    std::chrono::milliseconds m_lookInterval { kReconnectInterval };
    // What the callbacks and a look's thread reach; a client left behind
    // keeps it.
    std::shared_ptr<Link> m_link;
    // The close of a lost server's client, and when it is given up.
    std::unique_ptr<JackClientCloser> m_closer;
    std::chrono::steady_clock::time_point m_closeDeadline {};
    JackServerSearch m_search;
    // A client is attached (its server may have gone since: Link::lost).
    std::atomic<bool> m_attached { true };
    // m_client's activation failed (addSenderPort): its close stops the
    // thread the library may have given up.
    bool m_activationFailed = false;
    std::unique_ptr<float[]> m_sendScratch;
};

} // namespace zo::platform::interapp
