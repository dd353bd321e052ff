#pragma once

#include <functional>

#include "core/hardware/CommandSenders.h"
#include "core/hardware/ControllerCallback.h"
#include "core/hardware/OutputAdapter.h"

namespace ZO::PADO2 {
class Accessory;
}

// The audio interface's adapter: knob 0 sets the headphone cue mix, knob 1
// the monitor volume. Each turn moves the value by delta / 100 times a step
// factor that grows with the turning speed (0.1 after a pause of 0.15 s or
// more, 4 for turns within 0.03 s), averaged over the knob's last 4 turns.
// It has no LEDs: every output operation does nothing.
class FennelInOut : public OutputAdapter, public ZO::PADO2::ControllerCallback {
public:
    // Microseconds of wall-clock time.
    using Clock = std::function<double()>;

    // Takes its accessory like every adapter, but sends it nothing.
    explicit FennelInOut(
        ZO::PADO2::Accessory* accessory, ControlBridge& bridge = ControlBridge::instance(), Clock clock = Clock());

    bool onEncoder(uint32_t knob, int delta) override;

    // The step rings are shared by every audio interface of the process;
    // tests start them afresh.
    static void resetAcceleration();

private:
    ZO::PADO2::CommandSender m_sender;
    ControlBridge& m_bridge;
    Clock m_clock;
    double m_lastTurn[2] = { 0.0, 0.0 }; // microseconds
};
