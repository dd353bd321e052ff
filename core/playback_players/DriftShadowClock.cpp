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

void DriftShadowClock::Start(const BeatClock& master, int64_t tick, int64_t position, float bpm)
{
    m_anchor = BeatClock(master.TickToSample(tick), position, bpm != 0.0f ? bpm : master.GetBpm());
    m_startTick = tick;
    m_active = 1;
}

void DriftShadowClock::SetLastTick(int64_t tick)
{
    if (m_active)
        m_expiryTick = tick;
}

bool DriftShadowClock::GetPosition(const BeatClock& master, int64_t m, int64_t& out, bool snap)
{
    if (!m_active)
        return false;
    const int64_t q = m_anchor.SampleToTick(master.TickToSample(m));
    out = q;
    if (snap) {
        const int64_t phaseQ = q % kHalfBeat;
        const int64_t phaseM = m % kHalfBeat;
        int64_t c = q - phaseQ + phaseM;
        if (phaseM - phaseQ >= kHalfBeat / 2)
            c -= kHalfBeat;
        else if (phaseQ - phaseM >= kHalfBeat / 2)
            c += kHalfBeat;
        if (std::llabs(q - c) / 4096.0 < 0.0125)
            out = c;
    }
    if (m < m_startTick)
        return false;
    if (m_expiryTick == 0 || m_expiryTick >= m)
        return true;
    Reset();
    return false;
}

} // namespace zo::kesk
