/*
 * Keeps a second position running by pinning a clip position to an engine sample and counting on
 * from there at a tempo of its own. Start sets that anchor, and GetPosition turns a master tick
 * into a sample and reads the anchor at it, so later changes to the master's tempo do not alter
 * the shadow's pace. Reading can also end the clock, so GetPosition is not a pure query.
 */
#include "core/playback_players/DriftShadowClock.h"

#include <cstdlib>

namespace zo::kesk {

namespace {

constexpr int64_t kHalfBeat = 2048;

} // namespace

void DriftShadowClock::Reset()
{
    m_active = 0;
    m_savedInPhase = 0;
    m_expiryTick = 0;
    m_startTick = 0;
}

void DriftShadowClock::Start(const BeatClock& master, MasterTicks tick, ClipTicks position, float bpm)
{
    m_anchor = BeatClock(master.TickToSample(tick.value), position.value, bpm != 0.0f ? bpm : master.GetBpm());
    m_startTick = tick;
    m_active = 1;
}

void DriftShadowClock::SetLastTick(MasterTicks tick)
{
    if (m_active)
        m_expiryTick = tick;
}

bool DriftShadowClock::GetPosition(const BeatClock& master, MasterTicks tick, int64_t& out, bool snap)
{
    if (!m_active)
        return false;
    // The anchor is a clock whose ticks are the shadow's clip ticks.
    const ClipTicks shadow = m_anchor.SampleToTick(master.TickToSample(tick.value));
    out = shadow.value;
    if (snap) {
        const int64_t shadowPhase = (shadow % kHalfBeat).value;
        const int64_t masterPhase = (tick % kHalfBeat).value;
        // Takes the master's half-beat phase, then corrects by half a beat if the two lie across a
        // boundary: shadow 2040 at tick 2050 first gives 2, then 2050, just 10 ticks away, so it
        // is used.
        ClipTicks snapped = shadow - shadowPhase + masterPhase;
        if (masterPhase - shadowPhase >= kHalfBeat / 2)
            snapped -= kHalfBeat;
        else if (shadowPhase - masterPhase >= kHalfBeat / 2)
            snapped += kHalfBeat;
        if (std::llabs((shadow - snapped).value) / 4096.0 < 0.0125)
            out = snapped.value;
    }
    if (tick < m_startTick)
        return false;
    // An expiry of 0 means no end is set.
    if (m_expiryTick == 0 || m_expiryTick >= tick)
        return true;
    Reset();
    return false;
}

} // namespace zo::kesk
