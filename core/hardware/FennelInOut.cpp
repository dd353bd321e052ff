/*
 * Turns the two knobs' counts into cue mix and monitor volume commands, moving further the faster
 * a knob is turned. onEncoder times the gap since the knob's last turn, averages the resulting
 * step with earlier ones in a ring, then adds the scaled movement to the current value and sends
 * the result. The rings belong to the process and are guarded by a mutex, while the time of the
 * last turn belongs to each adapter.
 */
#include "core/hardware/FennelInOut.h"

#include <algorithm>
#include <mutex>
#include <sys/time.h>

#include "core/session/ControlState.h"

namespace {

struct AccelerationRings {
    std::mutex mutex; // two interfaces may turn at once, each on its own thread
    double steps[2][4] = {};
    int position[2] = { 0, 0 };
};

AccelerationRings& rings()
{
    static AccelerationRings shared;
    return shared;
}

double wallClockMicroseconds()
{
    timeval now {};
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) * 1000000.0 + static_cast<double>(now.tv_usec);
}

} // namespace

FennelInOut::FennelInOut(ZO::PADO2::Accessory*, ControlBridge& bridge, Clock clock)
    : m_bridge(bridge)
    , m_clock(clock ? std::move(clock) : Clock(wallClockMicroseconds))
{
    ZO::PADO2::getCommandCallback(m_sender, m_bridge);
}

void FennelInOut::resetAcceleration()
{
    AccelerationRings& shared = rings();
    std::lock_guard<std::mutex> lock(shared.mutex);
    for (auto& ring : shared.steps)
        std::fill(std::begin(ring), std::end(ring), 0.0);
    shared.position[0] = shared.position[1] = 0;
}

bool FennelInOut::onEncoder(uint32_t knob, int delta)
{
    const int k = knob == 0 ? 0 : 1;
    const double now = m_clock();
    const double dt = (now - m_lastTurn[k]) * 0.000001;
    // A straight line through the two limits: 0.03 s gives 4.0, 0.1 s gives 1.725 and 0.15 s gives
    // 0.1. Longer gaps go below that and are raised to 0.1.
    double step = std::min(dt, 1.0) * -32.5 + 4.975;
    step = step > 4.0 ? 4.0 : std::max(step, 0.1);

    double factor = 0.0;
    {
        AccelerationRings& shared = rings();
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.steps[k][shared.position[k]] = step;
        // All four slots count even while some are still zero, so a first step of 0.1 after a
        // reset yields a factor of only 0.025.
        for (double s : shared.steps[k])
            factor += s;
        factor /= 4.0;
        shared.position[k] = (shared.position[k] + 1) % 4;
    }

    ControlState state;
    ZO::PADO2::checkJogIdle(m_bridge, state);
    const double current = k == 0 ? state.getCueMix() : state.getMonitorVolume();
    // A positive delta lowers the cue mix but raises the volume. With delta 10 and factor 4 the
    // value moves by 0.4, and the clamp stops it at 0 or 1.
    const double sign = k == 0 ? -1.0 : 1.0;
    const float value = static_cast<float>(std::clamp(current + sign * (delta / 100.0) * factor, 0.0, 1.0));

    m_lastTurn[k] = now;
    if (k == 0)
        ZO::PADO2::setCueMix(m_sender, value);
    else
        ZO::PADO2::setMonitorVolume(m_sender, value);
    return true;
}
