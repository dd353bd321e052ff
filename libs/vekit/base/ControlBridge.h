#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "vekit/base/AtomicQueue.h"
#include "vekit/base/Command.h"
#include "vekit/base/IControlCallback.h"
#include "vekit/base/JogEvent.h"
#include "vekit/base/JogState.h"
#include "vekit/base/MovingAverage.h"
#include "vekit/base/SeqlockRecord.h"

class ControlState;

// The meeting point of the hardware controllers' input thread, the main
// thread and the audio thread. The controllers feed it jog, touch, bend and
// sync input and push their other commands; it smooths the jog velocity,
// keeps a scratch state per deck and queues the matching commands. The main
// thread drains the command queue once per frame; the audio thread reads each
// deck's jog record once per buffer. Deck positions other than 0 and 1 are
// ignored by every operation.
//
// Threads: every jog/touch/bend/sync operation, checkIdle and pushCommand run
// on the controller input thread (the queue's one producer); popCommand on
// the main thread (its one consumer); getJogState on the audio thread. Each
// deck's jog record is published whole after every operation that changes
// it, so the audio thread never sees fields of two events.
class ControlBridge : public IControlCallback {
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<double()>;
    using StateListener = std::function<void(ControlState&)>;
    using CommandSender = std::function<void(const Command&)>;

    // A deck is reset when no jog event came for this long.
    static constexpr double kIdleMilliseconds = 30.0;
    // Jog ticks per second that read as velocity 1.
    static constexpr float kTicksPerSecondAtUnitVelocity = 555.0f;

    // The one bridge of the process.
    static ControlBridge& instance();

    // clock: for tests; by default the monotonic clock of Stopwatch.
    explicit ControlBridge(Clock clock = Clock());
    ~ControlBridge() override = default;
    ControlBridge(const ControlBridge&) = delete;
    ControlBridge& operator=(const ControlBridge&) = delete;

    // Controller input thread.
    void onJog(int deck, const JogEvent& event);
    void onJogTouch(int deck, bool touched, bool flag);
    void setBendHeld(int deck, bool held);
    void setBend(int deck, float value);
    bool getBend(int deck, float& out) const;
    void pressSync(int deck);
    // Resets decks without jog events for 30 ms, then lets the state listener
    // fill the controller's state record.
    void checkIdle(ControlState& state);
    // Queues any other controller command; false (and the queue's overflow
    // line) when 256 commands wait.
    bool pushCommand(const Command& command);
    // Fills sender with a callable that pushes into this bridge.
    void getCommandCallback(CommandSender& sender);

    // Main thread.
    bool popCommand(Command& out);
    // Installed by the session manager before any controller connects.
    void setStateListener(StateListener listener);

    // Audio thread: copies the record, then marks its ticks as read.
    // Real-time safe: no lock, no allocation, no log.
    bool getJogState(int deck, JogState& out) override;

private:
    // What only the audio thread touches: the last whole record it copied
    // (kept when a publication overlaps its copy) and the tick count it has
    // consumed.
    struct JogReader {
        JogState lastCopy;
        int32_t ticksAtLastRead = 0;
    };
    // What only the controller input thread touches.
    struct DeckInput {
        JogState jog; // the working record, published after each change
        JogEvent lastEvent;
        double lastArrivalMs = 0.0;
        MovingAverage average { 5 };
    };

    static bool validDeck(int deck) { return deck == 0 || deck == 1; }
    double nowMs() const;
    void setJogVelocity(int deck, float velocity);
    void resetJog(int deck);
    void queueJogTouch(int deck, bool scratchHold);
    void publishJog(int deck);

    AtomicQueue<Command> m_commands;
    Clock m_clock;
    DeckInput m_input[2];
    SeqlockRecord<JogState> m_publishedJog[2];
    JogReader m_reader[2];
    StateListener m_stateListener;
};
