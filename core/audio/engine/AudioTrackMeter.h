#pragma once

#include <atomic>
#include <cstdint>

namespace zo::kesk {

// Peak meter of a track: keeps the peaks of the last 20 buffers (8.24
// magnitudes of the mid signal) and answers their maximum in decibels. The
// audio thread updates it; the main thread reads it.
class AudioTrackMeter {
public:
    static constexpr int kPeakCount = 20;

    AudioTrackMeter() = default;
    AudioTrackMeter(const AudioTrackMeter&) = delete;
    AudioTrackMeter& operator=(const AudioTrackMeter&) = delete;

    void SetEnabled(bool enabled) { m_enabled.store(enabled, std::memory_order_relaxed); }
    bool IsEnabled() const { return m_enabled.load(std::memory_order_relaxed); }

    // Audio thread: no allocation, no lock. right may be null (mono), and a
    // null left stores a peak of 0.
    void Update(const int32_t* left, const int32_t* right, int frames);
    // 0 while disabled; -infinity when every stored peak is 0.
    float ReadDb() const;

private:
    std::atomic<bool> m_enabled { false };
    std::atomic<uint32_t> m_peaks[kPeakCount] = {};
    uint32_t m_counter = 0;
};

} // namespace zo::kesk
