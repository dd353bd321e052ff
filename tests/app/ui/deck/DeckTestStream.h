#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/audio/plot/IWaveformDataSource.h"
#include "core/audio/plot/PlotStream.h"

namespace deck_test {

// Silence in plot units and stripe records.
class SilentWaveformSource : public zo::kesk::IWaveformDataSource {
public:
    bool readPlotData(int32_t, int32_t byteCount, void* dst) override
    {
        std::memset(dst, 0, static_cast<size_t>(std::max(0, byteCount)));
        return true;
    }
    bool readStripeData(int32_t, int32_t count, void* dst) override
    {
        std::memset(dst, 0, static_cast<size_t>(std::max(0, count)));
        return true;
    }
};

// A steady loud sound in plot units and stripe records: every band at
// level on every record.
class LoudWaveformSource : public zo::kesk::IWaveformDataSource {
public:
    bool readPlotData(int32_t, int32_t byteCount, void* dst) override
    {
        auto* values = static_cast<int16_t*>(dst);
        for (int32_t i = 0; i < byteCount / 2; ++i) {
            values[i] = 12000;
        }
        return true;
    }
    bool readStripeData(int32_t, int32_t count, void* dst) override
    {
        std::memset(dst, 0xC0, static_cast<size_t>(std::max(0, count)));
        return true;
    }
};

// A plot stream of a given length at 44100 Hz over silence, or over a
// steady loud sound.
class DeckTestStream : public zo::kesk::PlotStream {
public:
    explicit DeckTestStream(int64_t samples, bool loud = false)
        : m_samples(samples)
        , m_loud(loud)
    {
        m_sampleCount = samples;
    }
    double getSampleRate() const override { return 44100.0; }
    zo::kesk::IWaveformDataSource* getDataSource() override
    {
        return m_loud ? static_cast<zo::kesk::IWaveformDataSource*>(&m_loudSource) : &m_source;
    }
    int64_t getDuration() const override { return m_samples * 10000000 / 44100; }
    int64_t getLength() const override { return m_samples; }

private:
    int64_t m_samples;
    bool m_loud;
    SilentWaveformSource m_source;
    LoudWaveformSource m_loudSource;
};

} // namespace deck_test
