#pragma once

// A 200-s plot stream over silence, loaded on the decks of the screen
// benchmarks so that they measure drawing and layout, not decoding.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/audio/plot/IWaveformDataSource.h"
#include "core/audio/plot/PlotStream.h"

namespace bench_support {

inline constexpr int64_t kSilentSamples = 200 * 44100;

// Silence in plot units and stripe records.
class SilentSource : public zo::kesk::IWaveformDataSource {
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

class SilentStream : public zo::kesk::PlotStream {
public:
    SilentStream() { m_sampleCount = kSilentSamples; }
    zo::kesk::IWaveformDataSource* getDataSource() override { return &m_source; }
    double getSampleRate() const override { return 44100; }
    int64_t getDuration() const override { return kSilentSamples * 10000000 / 44100; }
    int64_t getLength() const override { return kSilentSamples; }
    bool isReady() const override { return true; }

private:
    SilentSource m_source;
};

} // namespace bench_support
