#include "vekit/base/ControlBridge.h"

#include <cmath>

#include "vekit/base/CommandId.h"
#include "vekit/base/MainLoopWake.h"
#include "vekit/base/RealtimeLog.h"
#include "vekit/base/Stopwatch.h"

namespace {

// Jog time-stamp clock periods, in seconds.
constexpr double kSlowClockPeriod = 1.0 / 88200.0;
constexpr double kFastClockPeriod = 1.0 / 96000.0;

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
    JogState& jog = input.jog;
    // In 64 bits so that no pair of time stamps can overflow.
    const int64_t dt = int64_t(event.time) - int64_t(input.lastEvent.time);
    input.lastEvent = event;
    input.lastArrivalMs = nowMs();
    // Wrapping addition: the count runs for the life of the process.
    jog.tickCount = static_cast<int32_t>(static_cast<uint32_t>(jog.tickCount) + static_cast<uint32_t>(event.delta));

    // Two events with one time stamp, or a time stamp that wrapped, give no
    // speed: keep the smoothed velocity rather than pass inf or NaN on.
    if (dt > 0) {
        const double period = event.fastClock ? kFastClockPeriod : kSlowClockPeriod;
        const float raw = static_cast<float>(event.delta)
            / (static_cast<float>(static_cast<double>(dt) * period) * kTicksPerSecondAtUnitVelocity);
        setJogVelocity(deck, input.average.push(raw));
    }
    publishJog(deck);
}

void ControlBridge::publishJog(int deck)
{
    m_publishedJog[deck].publish(m_input[deck].jog);
}

void ControlBridge::setJogVelocity(int deck, float velocity)
{
    JogState& jog = m_input[deck].jog;
    if (jog.armed && !jog.touched && std::fabs(velocity) <= 1.0f) {
        // A coasting wheel has slowed to normal speed: hold the scratch.
        jog.velocity = velocity;
        jog.armed = false;
        jog.scratchHold = true;
        queueJogTouch(deck, true);
        return;
    }
    if (velocity != 0.0f) {
        jog.moved = true;
        Command turn(kCmdJogTurn);
        turn.setParam(Command::kKeyDeckPosition, deck);
        turn.setParam(CommandKey::kSteps, m_input[deck].lastEvent.delta);
        turn.setParam(CommandKey::Jog::kFirstMove, jog.velocity == 0.0f);
        turn.setParam(CommandKey::Jog::kTouched, jog.touched);
        turn.setParam(CommandKey::kShift, jog.bendHeld);
        turn.setParam(CommandKey::Jog::kScratchHold, jog.scratchHold);
        pushCommand(turn);
    }
    jog.velocity = velocity;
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

    JogState& jog = m_input[deck].jog;
    jog.touched = touched;
    if (touched) {
        if (!jog.bendHeld) {
            jog.armed = true;
        }
    } else if (!jog.bendHeld && std::fabs(jog.velocity) <= 3.0f) {
        // A slow wheel ends the scratch at once; a fast one coasts until it
        // slows down (setJogVelocity) or goes idle (checkIdle).
        jog.armed = false;
        jog.scratchHold = false;
        queueJogTouch(deck, false);
    }
    publishJog(deck);
}

void ControlBridge::setBendHeld(int deck, bool held)
{
    if (!validDeck(deck)) {
        return;
    }
    JogState& jog = m_input[deck].jog;
    jog.bendHeld = held;
    publishJog(deck);
    if (!held) {
        Command bend(kCmdTempoFader);
        bend.setParam(CommandKey::Tempo::kFaderValue, jog.bend);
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
    JogState& jog = m_input[deck].jog;
    jog.bend = value;
    publishJog(deck);
    if (!jog.bendHeld) {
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
    out = m_input[deck].jog.bend;
    return true;
}

void ControlBridge::pressSync(int deck)
{
    if (!validDeck(deck)) {
        return;
    }
    Command sync(kCmdToggleSync);
    sync.setParam(CommandKey::Tempo::kFaderValue, m_input[deck].jog.bend);
    sync.setParam(Command::kKeyDeckPosition, deck);
    pushCommand(sync);
}

void ControlBridge::resetJog(int deck)
{
    JogState& jog = m_input[deck].jog;
    m_input[deck].average.reset();
    if (!((jog.armed && !jog.touched) || (!jog.armed && jog.moved))) {
        return;
    }
    jog.armed = false;
    jog.moved = false;
    jog.scratchHold = false;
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
            m_input[deck].jog.velocity = 0.0f;
            resetJog(deck);
            publishJog(deck);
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
    // A play pressed on a controller starts within a frame of an idle screen.
    zo::vekit::MainLoopWake::request();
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
    // A publication that overlaps the copy leaves the previous whole record:
    // one buffer late is inaudible, mixing two events is not.
    JogReader& reader = m_reader[deck];
    m_publishedJog[deck].tryRead(reader.lastCopy);
    out = reader.lastCopy;
    out.ticksAtLastRead = reader.ticksAtLastRead;
    reader.ticksAtLastRead = out.tickCount;
    return true;
}
