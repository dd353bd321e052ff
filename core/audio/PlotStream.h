#pragma once

#include <atomic>
#include <cstdint>

namespace zo::kesk {

class IWaveformDataSource;

// A reference-counted stream of waveform data, made by the plot streamer
// and read by the waveform views on the main thread: high-resolution plot
// units or the stripe of a track. The last release deletes it.
class PlotStream {
public:
    PlotStream() = default;
    PlotStream(const PlotStream&) = delete;
    PlotStream& operator=(const PlotStream&) = delete;

    virtual void setLength(const int64_t& samples, const int64_t& rate)
    {
        (void)samples;
        (void)rate;
    }
    // Samples per second; 1.0 when none is set.
    virtual double getSampleRate() const { return 1.0; }
    // The stream's reads, valid while the stream lives; none in the base.
    virtual IWaveformDataSource* getDataSource() { return nullptr; }
    virtual bool isReady() const { return false; }
    // Length in 100-ns units (0 without a sample rate).
    virtual int64_t getDuration() const { return 0; }
    // Length in samples.
    virtual int64_t getLength() const { return 0; }

    void retain() { m_references.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }

    // Samples produced so far of a high-resolution stream (0 for a stripe);
    // grows while a track is decoded or recorded.
    int64_t m_sampleCount = 0;
    // Counts the stripe's appends.
    int32_t m_updateCount = 1;

protected:
    virtual ~PlotStream() = default;

private:
    std::atomic<int32_t> m_references { 1 };
};

} // namespace zo::kesk
