#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vekit/base/String.h"

namespace zo::kesk {

class InterAppAudioSession;

// The layer over the inter-app audio service: other applications receive the
// engine's output through one sender port, and the service's host shows four
// remote buttons that play and loop decks A and B. The engine owns one, sets
// it up before its device starts and sends every mixed buffer; the session
// manager installs the button handlers, drives the button states and polls
// for receivers on the main thread. Every operation tolerates a missing
// service (no server, or never set up) by doing nothing and reporting "not
// connected".
class AudiobusManager {
public:
    using Handler = std::function<void(unsigned deck)>;
    using SessionFactory = std::function<std::unique_ptr<InterAppAudioSession>()>;

    enum TriggerState { kTriggerNormal = 0, kTriggerSelected = 1, kTriggerDisabled = 2 };
    struct Colour {
        float r, g, b, a;
        bool operator==(const Colour&) const = default;
    };
    struct Trigger {
        zo::vekit::String title;
        zo::vekit::String image;
        int state = kTriggerNormal;
        Colour selectedColour {};
    };
    static constexpr Colour kSelectedColour { 32.0f / 255, 186.0f / 255, 42.0f / 255, 1.0f };
    static constexpr Colour kBlinkColour { 185.0f / 255, 8.0f / 255, 34.0f / 255, 1.0f };

    explicit AudiobusManager(unsigned deckCount);
    virtual ~AudiobusManager();

    AudiobusManager(const AudiobusManager&) = delete;
    AudiobusManager& operator=(const AudiobusManager&) = delete;

    // The service every manager connects to at Setup; none by default.
    static void SetSessionFactory(SessionFactory factory);

    // Main thread: releases earlier service objects, connects, adds the
    // triggers and the sender port.
    void Setup(int sampleRate, int channels);
    bool HasSession() const { return m_session != nullptr; }
    // The service connected at Setup, or null.
    InterAppAudioSession* Session() const { return m_session.get(); }
    void AddTriggers();
    void AddSenderPort(int sampleRate, int channels);
    void SetPlayTriggerHandler(Handler handler) { m_playHandler = std::move(handler); }
    void SetLoopTriggerHandler(Handler handler) { m_loopHandler = std::move(handler); }
    // Main thread: runs the handlers of the trigger presses that arrived.
    void PollTriggers();
    // Main thread, each frame: lets the service bring its port back after
    // its server returned.
    void KeepConnected();

    // Audio thread: no allocation, no lock. Sends the output channels; clears
    // them when the port asks for local muting.
    void SendAudio(int32_t* const* buffers, int frames, uint64_t time);

    bool IsConnected() const;
    bool IsAudiobusConnected() const;
    bool IsConnectedWithoutAudiobus() const;
    bool IsActive() const;
    bool CanSuspend() const;

    void SetDeckTriggersEnabled(unsigned deck, bool enabled, bool force);
    void SetPlayTriggerSelected(unsigned deck, bool on, bool force);
    void SetLoopTriggerSelected(unsigned deck, bool on, bool force);
    void BlinkTrigger(unsigned deck, bool toggle);
    // True when the number of receivers changed since the last check.
    bool CheckPortDestinations();
    zo::vekit::String GetDestinationTitles() const;

    // Triggers in the order "Deck A Play", "Deck A Loop", "Deck B Play",
    // "Deck B Loop"; empty before Setup.
    const std::vector<Trigger>& Triggers() const { return m_triggers; }

private:
    Trigger* PlayTrigger(unsigned deck);
    Trigger* LoopTrigger(unsigned deck);
    static void SetSelected(Trigger& trigger, bool on, bool force);

    std::unique_ptr<InterAppAudioSession> m_session;
    int m_channels = 0;
    std::vector<Trigger> m_triggers;
    int32_t m_blinkCounter = 0;
    std::vector<bool> m_blinkState;
    int32_t m_lastDestinationCount = 0;
    zo::vekit::String m_lastDestinationTitles;
    Handler m_playHandler;
    Handler m_loopHandler;
};

} // namespace zo::kesk
