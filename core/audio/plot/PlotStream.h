#pragma once

#include <atomic>
#include <cstdint>

#include "core/audio/plot/IWaveformDataSource.h"
#include "core/audio/plot/PlotDataBuffer.h"

namespace zo::kesk {

// A reference-counted view of a sound's waveform data handed to the
// waveform views: high-resolution plot data or the overview strip. The
// streamer holds one reference from construction; each view that is handed a
// stream holds another. The release that reaches 0 deletes the stream.
class PlotStream {
public:
    PlotStream() = default;
    virtual ~PlotStream() = default;
    PlotStream(const PlotStream&) = delete;
    PlotStream& operator=(const PlotStream&) = delete;

    void retain() { m_references.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }

    // Length in samples at a sample rate (Hz).
    virtual void setLength(const int64_t& samples, const int64_t& rate) { (void)samples, (void)rate; }
    virtual double getSampleRate() const { return 1.0; }
    virtual IWaveformDataSource* getDataSource() { return nullptr; }
    // from, to: plot values (16384 per 32 KB block); one max and min per point.
    virtual bool requestPlotData(double from, double to, int32_t points, PlotDataBuffer& buffer)
    {
        (void)from, (void)to, (void)points, (void)buffer;
        return false;
    }
    virtual bool isReady() const { return false; }
    // 100-ns units.
    virtual int64_t getDuration() const { return 0; }
    virtual int64_t getLength() const { return 0; }
    virtual bool readPlotData(int32_t byteOffset, int32_t byteCount, void* dst)
    {
        (void)byteOffset, (void)byteCount, (void)dst;
        return false;
    }
    virtual bool readStripeData(int32_t offset, int32_t count, void* dst)
    {
        (void)offset, (void)count, (void)dst;
        return false;
    }

    // The sound's length in samples as last set; grows while a track is
    // decoded or recorded. The views compare it with what they last drew.
    std::atomic<int64_t> m_sampleCount { 0 };

    // Grows with each batch of new data (a stripe counts its appends): the
    // views watch it, as the length stays put while a stripe fills in.
    int32_t updateCount() const { return m_updateCount.load(std::memory_order_acquire); }

protected:
    void countUpdate() { m_updateCount.fetch_add(1, std::memory_order_acq_rel); }

    static int64_t durationOf(int64_t length, int64_t rate)
    {
        return rate == 0 ? 0 : static_cast<int64_t>(static_cast<double>(length) / rate * 10000000.0);
    }

private:
    std::atomic<int32_t> m_updateCount { 1 };
    std::atomic<int32_t> m_references { 1 };
};

} // namespace zo::kesk
