#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zo::kesk {

// What the inter-app audio sender needs of the service that carries the
// engine's output to other applications: one sender port, its receivers and
// trigger presses. The platform layer implements it (JACK on Linux).
class InterAppAudioSession {
public:
    virtual ~InterAppAudioSession() = default;

    // Main thread, before the engine starts: creates the sender port.
    virtual bool addSenderPort(const std::string& name, const std::string& title, int sampleRate, int channels) = 0;
    // Audio thread: must not allocate, lock or log. buffers are the engine's
    // 8.24 output channels, frames long; hostTime in microseconds.
    virtual void send(const int32_t* const* buffers, int channels, int frames, uint64_t hostTime) = 0;
    // Audio thread: the receiver asks the sender to play nothing locally.
    virtual bool isPortMuted() const = 0;
    virtual bool isConnected() const = 0;
    // Connected to the service's own host application.
    virtual bool isAudiobusConnected() const = 0;
    virtual bool isHostApplicationRunning() const = 0;
    // Titles of the sender port's receivers, in the port's order.
    virtual std::vector<std::string> receiverTitles() const = 0;
    // Main thread: runs fn with the trigger index (0 "Deck A Play", 1 "Deck A
    // Loop", 2 "Deck B Play", 3 "Deck B Loop") of every press that arrived.
    virtual void pollTriggers(const std::function<void(int)>& fn) = 0;
    // Main thread, each frame: a service whose server went away looks for
    // it again now and then and brings the port back; others do nothing.
    virtual void keepConnected() { }
};

} // namespace zo::kesk
