/*
 * Turns engine sample positions into bar and step boundaries on the beat grid, with
 * NextStepBoundary building on BarStartOf, and tests parameter triples for finiteness.
 */
#include "core/effects/EfxBase.h"

#include <cmath>

#include "core/effects/EffectMath.h"

namespace zo::kesk {

bool EfxBase::ParametersAreFinite(float p1, float p2, float p3)
{
    return std::isfinite(p1) && std::isfinite(p2) && std::isfinite(p3);
}

// Audio thread: no allocation, no lock.
int64_t EfxBase::BarStartOf(int64_t position, double* barIndex) const
{
    if (barIndex)
        *barIndex = 0.0;
    if (m_samplesPerBar == 0.0 || !std::isfinite(m_samplesPerBar))
        return 0;
    // Floor keeps positions before the origin in the bar below: with origin 0 and bar 1000,
    // position -1 gives bar -1 and start -1000.
    const double f = std::floor(static_cast<double>(position - m_gridOrigin) / m_samplesPerBar);
    if (barIndex)
        *barIndex = f;
    return truncateToInt64(static_cast<double>(m_gridOrigin) + m_samplesPerBar * f);
}

// Audio thread: no allocation, no lock.
int64_t EfxBase::NextStepBoundary(int64_t position, int64_t step) const
{
    if (step <= 0)
        return 0;
    double f = 0.0;
    const int64_t barStart = BarStartOf(position, &f);
    const int64_t k = (position - barStart) / step;
    // Bar 1003, step 250: position 800 has k = 3, so the boundary is 1003, not 1000.
    if (k == m_samplesPerBarWhole / step - 1 && m_samplesPerBar != 0.0)
        return truncateToInt64(static_cast<double>(m_gridOrigin) + m_samplesPerBar * (f + 1.0));
    return barStart + step * (k + 1);
}

} // namespace zo::kesk
