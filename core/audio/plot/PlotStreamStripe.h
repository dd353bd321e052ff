#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "core/audio/plot/PlotStream.h"

namespace zo::kesk {

// The overview strip of one sampler slot, kept whole in memory (64 KB):
// rebuilt from the plot file when a plot opens, or fed live while a track is
// imported.
class PlotStreamStripe : public PlotStream, public IWaveformDataSource {
public:
    static constexpr int32_t kCapacity = 65536;

    // Stores the length, empties the strip and makes it ready.
    void setLength(const int64_t& samples, const int64_t& rate) override;
    IWaveformDataSource* getDataSource() override { return this; }
    bool isReady() const override { return m_fill.load(std::memory_order_acquire) != 0; }
    int64_t getDuration() const override
    {
        return durationOf(m_length.load(std::memory_order_relaxed), m_rate.load(std::memory_order_relaxed));
    }
    int64_t getLength() const override { return m_length.load(std::memory_order_relaxed); }
    bool readPlotData(int32_t, int32_t, void*) override { return false; }
    // Copies min(fill - offset, count) bytes; false when not ready or none.
    bool readStripeData(int32_t offset, int32_t count, void* dst) override;

    // Appends strip bytes, cut at the capacity; counts the appends in the
    // stream's update count.
    void append(const void* bytes, int32_t count);
    void setLive(bool live) { m_live.store(live, std::memory_order_release); }
    bool isLive() const { return m_live.load(std::memory_order_acquire); }
    void setReady(bool ready) { m_ready.store(ready, std::memory_order_release); }
    int32_t fill() const { return m_fill.load(std::memory_order_acquire); }

private:
    mutable std::mutex m_mutex; // between the streamer's worker and the views
    std::unique_ptr<uint8_t[]> m_buffer;
    std::atomic<int32_t> m_fill { 0 };
    std::atomic<bool> m_live { false };
    std::atomic<bool> m_ready { false };
    std::atomic<int64_t> m_length { 0 };
    std::atomic<int64_t> m_rate { 1 };
};

} // namespace zo::kesk
