#include "core/effects/EfxLimiter.h"

#include <cmath>

#include "core/effects/EffectMath.h"

namespace zo::kesk {

EfxLimiter::EfxLimiter()
{
    const float releaseSeconds = 0.9f * (1.0f / 9.0f) + 0.1f;
    m_releaseCoefficient = static_cast<float>(std::exp(-1.0 / (releaseSeconds * 44100.0)));
    for (int i = 0; i < kWindow; ++i)
        m_window[i] = static_cast<float>((1.0 - std::cos(i * 2.0 * M_PI / kWindow)) / kWindow);
}

namespace {

bool isSilent(const int32_t* samples, int64_t frames)
{
    for (int64_t i = 0; i < frames; ++i) {
        if (samples[i] != 0)
            return false;
    }
    return true;
}

} // namespace

// Audio thread, whatever the enabled flag: no allocation, no lock.
void EfxLimiter::Process(int64_t, int32_t* left, int32_t* right, int64_t frames)
{
    if (isSettled() && isSilent(left, frames) && isSilent(right, frames)) {
        passSilence(frames);
        return;
    }
    for (int64_t i = 0; i < frames; ++i) {
        m_previous = m_write;
        m_write = m_next;
        m_next = (m_next + 1) % kWindow;
        m_left[m_write] = static_cast<float>(left[i]) * kInputGain * (1.0f / 16777216.0f);
        m_right[m_write] = static_cast<float>(right[i]) * kInputGain * (1.0f / 16777216.0f);
        const float m = std::fmax(std::fabs(m_left[m_write]), std::fabs(m_right[m_write]));
        m_peaks[m_write] = m + kPeakFloor;
        if (m_maximumValid) {
            if (!(m_maximum > m)) {
                m_maximum = m;
                m_maximumIndex = m_write;
            }
        } else {
            m_maximum = m_peaks[0];
            m_maximumIndex = 0;
            for (int j = 1; j < kWindow; ++j) {
                if (m_peaks[j] > m_maximum) {
                    m_maximum = m_peaks[j];
                    m_maximumIndex = j;
                }
            }
            m_maximumValid = true;
        }
        if (m_maximumIndex == m_next)
            m_maximumValid = false;
        float h = std::fmax(m_threshold, m_maximum);
        if (h < m_envelope[m_previous])
            h = released(m_envelope[m_previous]);
        m_envelope[m_write] = h;
        const float gain = m_threshold / envelopeSum();
        m_lastGain = gain;
        left[i] = floatToFixed24(gain * m_left[m_next]);
        right[i] = floatToFixed24(gain * m_right[m_next]);
    }
}

float EfxLimiter::released(float envelope) const
{
    return m_threshold + (envelope - m_threshold) * m_releaseCoefficient;
}

// The envelope weighted by the window, newest first.
float EfxLimiter::envelopeSum() const
{
    float s = kPeakFloor;
    int k = m_write;
    for (int j = 0; j < kWindow; ++j) {
        s += m_window[j] * m_envelope[k];
        k = k == 0 ? kWindow - 1 : k - 1;
    }
    return s;
}

// Silence in, silence out, and nothing of the limiter's state changes but
// its position in the window and where its peak was last found: the window
// holds silence, every peak is the same floor and the envelope rests at one
// value its release keeps (the threshold, or the last step above it that
// the release's rounding no longer lowers).
bool EfxLimiter::isSettled() const
{
    const float rest = m_envelope[0];
    if (rest < m_threshold || (rest != m_threshold && released(rest) != rest))
        return false;
    for (int j = 0; j < kWindow; ++j) {
        if (m_left[j] != 0.0f || m_right[j] != 0.0f || m_peaks[j] != kPeakFloor || m_envelope[j] != rest)
            return false;
    }
    return !m_maximumValid || m_maximum == kPeakFloor;
}

// What the sample loop does to a settled limiter fed silence: the same steps
// of the window and of its peak search, without the sums that give the same
// gain each sample. The output is the silence already in the buffers.
void EfxLimiter::passSilence(int64_t frames)
{
    if (frames <= 0)
        return;
    for (int64_t i = 0; i < frames; ++i) {
        m_previous = m_write;
        m_write = m_next;
        m_next = (m_next + 1) % kWindow;
        if (!m_maximumValid) {
            // Every peak is the floor: the search keeps the first.
            m_maximum = kPeakFloor;
            m_maximumIndex = 0;
            m_maximumValid = true;
        }
        if (m_maximumIndex == m_next)
            m_maximumValid = false;
    }
    m_lastGain = m_threshold / envelopeSum();
}

} // namespace zo::kesk
