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

// Audio thread, whatever the enabled flag: no allocation, no lock.
void EfxLimiter::Process(int64_t, int32_t* left, int32_t* right, int64_t frames)
{
    for (int64_t i = 0; i < frames; ++i) {
        m_previous = m_write;
        m_write = m_next;
        m_next = (m_next + 1) % kWindow;
        m_left[m_write] = static_cast<float>(left[i]) * kInputGain * (1.0f / 16777216.0f);
        m_right[m_write] = static_cast<float>(right[i]) * kInputGain * (1.0f / 16777216.0f);
        const float m = std::fmax(std::fabs(m_left[m_write]), std::fabs(m_right[m_write]));
        m_peaks[m_write] = m + 1e-18f;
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
            h = m_threshold + (m_envelope[m_previous] - m_threshold) * m_releaseCoefficient;
        m_envelope[m_write] = h;
        float s = 1e-18f;
        int k = m_write;
        for (int j = 0; j < kWindow; ++j) {
            s += m_window[j] * m_envelope[k];
            k = k == 0 ? kWindow - 1 : k - 1;
        }
        const float gain = m_threshold / s;
        m_lastGain = gain;
        left[i] = floatToFixed24(gain * m_left[m_next]);
        right[i] = floatToFixed24(gain * m_right[m_next]);
    }
}

} // namespace zo::kesk
