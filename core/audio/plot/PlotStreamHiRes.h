/*
 * Forwards a view's plot reads, together with the entry number, to the owner that holds the
 * blocks. The stream itself keeps only length and rate, in atomics, so one thread can set them
 * while others read.
 */
#pragma once

#include <atomic>

#include "core/audio/plot/IPlotStreamHiResDelegate.h"
#include "core/audio/plot/PlotStream.h"

namespace zo::kesk {

// The high-resolution plot data of one sampler slot, read from the plot
// streamer's cached blocks.
class PlotStreamHiRes : public PlotStream, public IWaveformDataSource {
public:
    PlotStreamHiRes(IPlotStreamHiResDelegate* owner, int32_t entry)
        : m_owner(owner)
        , m_entry(entry)
    {
    }

    void setLength(const int64_t& samples, const int64_t& rate) override
    {
        // The rate goes first and the length is stored with release, so a thread that sees the new
        // length through length() also sees its rate.
        m_rate.store(rate, std::memory_order_relaxed);
        m_length.store(samples, std::memory_order_release);
        m_sampleCount.store(samples, std::memory_order_release);
    }
    double getSampleRate() const override
    {
        const int64_t rate = m_rate.load(std::memory_order_relaxed);
        // A rate of 0 is reported as 1.0, so the result can be used as a divisor.
        return rate == 0 ? 1.0 : static_cast<double>(rate);
    }
    IWaveformDataSource* getDataSource() override { return this; }
    bool requestPlotData(double from, double to, int32_t points, PlotDataBuffer& buffer) override
    {
        return m_owner && m_owner->GetPlotData(m_entry, from, to, points, buffer);
    }
    int64_t getDuration() const override
    {
        return durationOf(m_length.load(std::memory_order_relaxed), m_rate.load(std::memory_order_relaxed));
    }
    bool readPlotData(int32_t byteOffset, int32_t byteCount, void* dst) override
    {
        return m_owner && m_owner->GetPlotBulkData(m_entry, byteOffset, byteCount, dst);
    }
    bool readStripeData(int32_t, int32_t, void*) override { return false; }
    // Samples, as set (the stream itself reports 0 through getLength).
    int64_t length() const { return m_length.load(std::memory_order_acquire); }

private:
    // Borrowed, not deleted here; with a null owner both plot reads return false.
    IPlotStreamHiResDelegate* m_owner;
    int32_t m_entry;
    std::atomic<int64_t> m_length { 0 };
    std::atomic<int64_t> m_rate { 1 };
};

} // namespace zo::kesk
