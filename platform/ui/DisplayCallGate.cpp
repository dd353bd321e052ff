/*
 * Arbitrates between the main thread and a thread that wants its state through one atomic value.
 * Each change is a compare-and-exchange, so when takeOver() and a returning call race, exactly one
 * wins.
 */
#include "platform/ui/DisplayCallGate.h"

namespace zo::platform::ui {

DisplayCallGate::Call::Call(DisplayCallGate& gate)
    : m_gate(gate)
{
    int expected = kOutside;
    m_gate.m_state.compare_exchange_strong(expected, kInCall, std::memory_order_acq_rel);
}

DisplayCallGate::Call::~Call()
{
    int expected = kInCall;
    if (m_gate.m_state.compare_exchange_strong(expected, kOutside, std::memory_order_acq_rel))
        return;
    // Taken over: the thread that took it ends the process.
    while (expected == kTakenOver) {
        m_gate.m_state.wait(kTakenOver, std::memory_order_acquire);
        expected = m_gate.m_state.load(std::memory_order_acquire);
    }
}

DisplayCallGate& DisplayCallGate::process()
{
    static DisplayCallGate gate;
    return gate;
}

bool DisplayCallGate::takeOver()
{
    int expected = kInCall;
    return m_state.compare_exchange_strong(expected, kTakenOver, std::memory_order_acq_rel);
}

bool DisplayCallGate::keepOnMainThread()
{
    int expected = kInCall;
    // Leaving the call early makes a later takeOver() fail; ~Call then finds kOutside and returns
    // without waiting.
    if (m_state.compare_exchange_strong(expected, kOutside, std::memory_order_acq_rel))
        return true;
    return expected == kOutside;
}

} // namespace zo::platform::ui
