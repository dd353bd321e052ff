#include "vekit/base/ControlBridge.h"

#include <cmath>

#include "vekit/base/CommandId.h"
#include "vekit/base/RealtimeLog.h"
#include "vekit/base/Stopwatch.h"

namespace {

// Jog time-stamp clock periods, in seconds.
constexpr double kSlowClockPeriod = 1.0 / 88200.0;
constexpr double kFastClockPeriod = 1.0 / 96000.0;

// Parameter keys of the jog commands.

constexpr auto relaxed = std::memory_order_relaxed;

} // namespace

ControlBridge& ControlBridge::instance()
{
    static ControlBridge bridge;
    return bridge;
}

ControlBridge::ControlBridge(Clock clock)
    : m_clock(std::move(clock))
{
}

double ControlBridge::nowMs() const
{
    return m_clock ? m_clock() : Stopwatch::nowMilliseconds();
}

void ControlBridge::onJog(int deck, const JogEvent& event)
{
    if (!validDeck(deck)) {
        return;
    }
    DeckInput& input = m_input[deck];
    SharedJog& jog = m_jog[deck];
    // In 64 bits so that no pair of time stamps can overflow.
    const int64_t dt = int64_t(event.time) - int64_t(input.lastEvent.time);
    input.lastEvent = event;
    input.lastArrivalMs = nowMs();
    // Wrapping addition: the count runs for the life of the process.
    jog.tickCount.store(
        static_cast<int32_t>(static_cast<uint32_t>(jog.tickCount.load(relaxed)) + static_cast<uint32_t>(event.delta)),
        relaxed);

    // Two events with one time stamp, or a time stamp that wrapped, give no
    // speed: keep the smoothed velocity rather than pass inf or NaN on.
    if (dt <= 0) {
        return;
    }
    const double period = event.fastClock ? kFastClockPeriod : kSlowClockPeriod;
    const float raw = static_cast<float>(event.delta)
        / (static_cast<float>(static_cast<double>(dt) * period) * kTicksPerSecondAtUnitVelocity);
    setJogVelocity(deck, input.average.push(raw));
}

void ControlBridge::setJogVelocity(int deck, float velocity)
{
    SharedJog& jog = m_jog[deck];
    const bool armed = jog.armed.load(relaxed);
    const bool touched = jog.touched.load(relaxed);
    if (armed && !touched && std::fabs(velocity) <= 1.0f) {
        // A coasting wheel has slowed to normal speed: hold the scratch.
        jog.velocity.store(velocity, relaxed);
        jog.armed.store(false, relaxed);
        jog.scratchHold.store(true, relaxed);
        queueJogTouch(deck, true);
        return;
    }
    if (velocity != 0.0f) {
        jog.moved.store(true, relaxed);
        Command turn(kCmdJogTurn);
        turn.setParam(Command::kKeyDeckPosition, deck);
        turn.setParam(CommandKey::kSteps, m_input[deck].lastEvent.delta);
        turn.setParam(CommandKey::Jog::kFirstMove, jog.velocity.load(relaxed) == 0.0f);
        turn.setParam(CommandKey::Jog::kTouched, touched);
        turn.setParam(CommandKey::kShift, jog.bendHeld.load(relaxed));
        turn.setParam(CommandKey::Jog::kScratchHold, jog.scratchHold.load(relaxed));
        pushCommand(turn);
    }
    jog.velocity.store(velocity, relaxed);
}

void ControlBridge::queueJogTouch(int deck, bool scratchHold)
{
    Command touch(kCmdJogTouch);
    touch.setParam(CommandKey::Jog::kScratchHold, scratchHold);
    touch.setParam(Command::kKeyDeckPosition, deck);
    pushCommand(touch);
}

void ControlBridge::onJogTouch(int deck, bool touched, bool flag)
{
    if (!validDeck(deck)) {
        return;
    }
    Command command(touched ? kCmdJogTopTouch : kCmdJogPlatterRelease);
    command.setParam(Command::kKeyDeckPosition, deck);
    command.setParam(CommandKey::kShift, flag);
    pushCommand(command);

    SharedJog& jog = m_jog[deck];
    jog.touched.store(touched, relaxed);
    const bool bendHeld = jog.bendHeld.load(relaxed);
    if (touched) {
        if (!bendHeld) {
            jog.armed.store(true, relaxed);
        }
        return;
    }
    // A slow wheel ends the scratch at once; a fast one coasts until it slows
    // down (setJogVelocity) or goes idle (checkIdle).
    if (!bendHeld && std::fabs(jog.velocity.load(relaxed)) <= 3.0f) {
        jog.armed.store(false, relaxed);
        jog.scratchHold.store(false, relaxed);
        queueJogTouch(deck, false);
    }
}

void ControlBridge::setBendHeld(int deck, bool held)
{
    if (!validDeck(deck)) {
        return;
    }
    SharedJog& jog = m_jog[deck];
    jog.bendHeld.store(held, relaxed);
    if (!held) {
        Command bend(kCmdTempoFader);
        bend.setParam(CommandKey::Tempo::kFaderValue, jog.bend.load(relaxed));
        bend.setParam(Command::kKeyDeckPosition, deck);
        bend.setParam(CommandKey::Tempo::kPickupOnly, true);
        pushCommand(bend);
    }
}

void ControlBridge::setBend(int deck, float value)
{
    if (!validDeck(deck)) {
        return;
    }
    SharedJog& jog = m_jog[deck];
    jog.bend.store(value, relaxed);
    if (!jog.bendHeld.load(relaxed)) {
        Command bend(kCmdTempoFader);
        bend.setParam(CommandKey::Tempo::kFaderValue, value);
        bend.setParam(Command::kKeyDeckPosition, deck);
        pushCommand(bend);
    }
}

bool ControlBridge::getBend(int deck, float& out) const
{
    if (!validDeck(deck)) {
        return false;
    }
    out = m_jog[deck].bend.load(relaxed);
    return true;
}

void ControlBridge::pressSync(int deck)
{
    if (!validDeck(deck)) {
        return;
    }
    Command sync(kCmdToggleSync);
    sync.setParam(CommandKey::Tempo::kFaderValue, m_jog[deck].bend.load(relaxed));
    sync.setParam(Command::kKeyDeckPosition, deck);
    pushCommand(sync);
}

void ControlBridge::resetJog(int deck)
{
    SharedJog& jog = m_jog[deck];
    m_input[deck].average.reset();
    const bool armed = jog.armed.load(relaxed);
    const bool touched = jog.touched.load(relaxed);
    const bool moved = jog.moved.load(relaxed);
    if (!((armed && !touched) || (!armed && moved))) {
        return;
    }
    jog.armed.store(false, relaxed);
    jog.moved.store(false, relaxed);
    jog.scratchHold.store(false, relaxed);
    setJogVelocity(deck, 0.0f);
    Command end(kCmdJogTouch);
    end.setParam(Command::kKeyDeckPosition, deck);
    end.setParam(CommandKey::Jog::kScratchHold, false);
    pushCommand(end);
}

void ControlBridge::checkIdle(ControlState& state)
{
    const double now = nowMs();
    for (int deck = 0; deck < 2; ++deck) {
        if (static_cast<float>(now - m_input[deck].lastArrivalMs) >= static_cast<float>(kIdleMilliseconds)) {
            m_jog[deck].velocity.store(0.0f, relaxed);
            resetJog(deck);
        }
    }
    // Before the session manager installs its listener there is nobody to
    // fill the record; the controller keeps its own state.
    if (m_stateListener) {
        m_stateListener(state);
    }
}

bool ControlBridge::pushCommand(const Command& command)
{
    // Counted, not logged per command: a burst of failures is one line.
    if (!m_commands.push(command)) {
        zo::logger::RealtimeLog::report(zo::logger::RealtimeEvent::kAtomicQueueOverflow);
        return false;
    }
    return true;
}

void ControlBridge::getCommandCallback(CommandSender& sender)
{
    sender = [this](const Command& command) { pushCommand(command); };
}

bool ControlBridge::popCommand(Command& out)
{
    return m_commands.pop(out);
}

void ControlBridge::setStateListener(StateListener listener)
{
    m_stateListener = std::move(listener);
}

bool ControlBridge::getJogState(int deck, JogState& out)
{
    if (!validDeck(deck)) {
        return false;
    }
    SharedJog& jog = m_jog[deck];
    out.velocity = jog.velocity.load(relaxed);
    out.bend = jog.bend.load(relaxed);
    out.touched = jog.touched.load(relaxed);
    out.bendHeld = jog.bendHeld.load(relaxed);
    out.armed = jog.armed.load(relaxed);
    out.scratchHold = jog.scratchHold.load(relaxed);
    out.moved = jog.moved.load(relaxed);
    out.tickCount = jog.tickCount.load(relaxed);
    out.ticksAtLastRead = jog.ticksAtLastRead.load(relaxed);
    jog.ticksAtLastRead.store(out.tickCount, relaxed);
    return true;
}
