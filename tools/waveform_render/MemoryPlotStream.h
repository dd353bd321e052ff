#pragma once

#include <cstdint>
#include <vector>

#include "core/audio/plot/IWaveformDataSource.h"
#include "core/audio/plot/PlotStream.h"

// A plot stream over waveform data held in memory: plot units for the
// scrolling waveform or stripe records for the overview, whichever it is
// given. For rendering waveforms outside the engine.
class MemoryPlotStream : public zo::kesk::PlotStream, public zo::kesk::IWaveformDataSource {
public:
    MemoryPlotStream(std::vector<uint8_t> bytes, bool stripe, int64_t samples, int64_t rate);

    double getSampleRate() const override { return m_rate == 0 ? 1.0 : static_cast<double>(m_rate); }
    zo::kesk::IWaveformDataSource* getDataSource() override { return this; }
    bool isReady() const override { return !m_bytes.empty(); }
    int64_t getDuration() const override { return m_rate == 0 ? 0 : m_samples * 10000000 / m_rate; }
    int64_t getLength() const override { return m_samples; }

    bool readPlotData(int startByte, int byteCount, void* dst) override;
    bool readStripeData(int startByte, int byteCount, void* dst) override;

private:
    std::vector<uint8_t> m_bytes;
    bool m_stripe;
    int64_t m_samples;
    int64_t m_rate;
};
