/*
 * Records one slice of the input and writes it over later ones. Process cuts each buffer at slice
 * boundaries and chooses between recording and replay for each piece, by its place in the period
 * and by m_filled, the count of samples recorded since the last reset.
 */
#include "core/effects/EfxRepeater.h"

#include <algorithm>

#include "core/dsp/DspPrimitives.h"

namespace zo::kesk {

EfxRepeater::EfxRepeater()
    : m_recordLeft(new int32_t[kMaxSlice]())
    , m_recordRight(new int32_t[kMaxSlice]())
{
}

// Audio thread: no allocation, no lock.
void EfxRepeater::SetParameters(float p1, float p2, float)
{
    const double x = p1;
    const int64_t divisions = x < 0.2 ? 4 : x < 0.4 ? 8 : x < 0.6 ? 16 : x < 0.8 ? 32 : 64;
    const double y = p2;
    m_repeats = y < 0.33 ? 2 : y < 0.66 ? 3 : 4;
    const int64_t slice = std::clamp<int64_t>(m_samplesPerBarWhole / divisions, 0, kMaxSlice);
    // A longer slice would replay beyond what was recorded, so recording starts over.
    if (slice > m_sliceLength)
        m_filled = 0;
    m_sliceLength = slice;
}

// Audio thread: no allocation, no lock.
void EfxRepeater::SetEnabled(bool on)
{
    if (!on)
        m_filled = 0;
    m_enabled = on;
}

// Audio thread: no allocation, no lock.
void EfxRepeater::Process(int64_t position, int32_t* left, int32_t* right, int64_t frames)
{
    if (!m_enabled || m_sliceLength <= 0 || m_repeats <= 0 || frames < 1)
        return;
    const int64_t slice = m_sliceLength;
    const int64_t period = slice * m_repeats;
    while (frames > 0) {
        const int64_t r = position % period;
        if (r < 0)
            return;
        const int64_t d = r / slice;
        const int64_t o = r % slice;
        // Ending at the slice boundary keeps the copies inside the record buffers. With a slice of
        // 1000 and 3 repeats, position 4200 gives r = 1200, d = 1, o = 200 and at most 800
        // samples.
        const int64_t n = std::min(frames, slice * (d + 1) - r);
        const int count = static_cast<int>(n);
        // Until a whole slice is held, input passes and is recorded in later slices too, as after
        // a switch-on in mid-period.
        if (m_filled < slice || d == 0) {
            if (m_filled < slice && r == 0)
                m_filled = 0;
            copySamples(left, count, m_recordLeft.get() + o);
            copySamples(right, count, m_recordRight.get() + o);
            m_filled += n;
        } else {
            copySamples(m_recordLeft.get() + o, count, left);
            copySamples(m_recordRight.get() + o, count, right);
        }
        position += n;
        left += n;
        right += n;
        frames -= n;
    }
}

} // namespace zo::kesk
