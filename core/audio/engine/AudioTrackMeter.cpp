/*
 * Reduces each buffer to one peak while enabled and turns the largest stored peak into decibels on
 * request. Update overwrites the slots in turn, so a loud buffer holds ReadDb's result up until 20
 * further updates have replaced it.
 */
#include "core/audio/engine/AudioTrackMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zo::kesk {

// Audio thread: no allocation, no lock.
void AudioTrackMeter::Update(const int32_t* left, const int32_t* right, int frames)
{
    if (!IsEnabled())
        return;
    uint32_t peak = 0;
    if (left) {
        for (int i = 0; i < frames; ++i) {
            // Widened to 64 bits because the sum of two int32 samples can overflow before it is
            // halved.
            const int64_t mid = right ? (static_cast<int64_t>(left[i]) + right[i]) >> 1 : left[i];
            peak = std::max(peak, static_cast<uint32_t>(std::llabs(mid)));
        }
    }
    const uint32_t position = m_counter % kPeakCount;
    m_peaks[position].store(peak, std::memory_order_relaxed);
    m_counter = position + 1;
}

float AudioTrackMeter::ReadDb() const
{
    if (!IsEnabled())
        return 0.0f;
    uint32_t largest = 0;
    for (const auto& peak : m_peaks)
        largest = std::max(largest, peak.load(std::memory_order_relaxed));
    // 16777216 stands for 1.0, so a peak of 8388608 gives 0.5, about -6.02 dB.
    const float magnitude = static_cast<float>(static_cast<double>(largest) / 16777216.0);
    return static_cast<float>(20.0 * std::log10(static_cast<double>(magnitude)));
}

} // namespace zo::kesk
