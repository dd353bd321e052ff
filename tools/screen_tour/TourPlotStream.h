#pragma once

#include <cstdint>
#include <vector>

#include "core/audio/plot/IWaveformDataSource.h"
#include "core/audio/plot/PlotStream.h"
#include "core/audio/plot/PlotStreamStripe.h"
#include "vekit/base/RefPtr.h"

namespace screen_tour {

// The waveform of a made-up track for the tour's decks: a kick on every
// beat over a chord, reduced by the application's own waveform reducer into
// the high-resolution plot the scrolling waveform reads, and into an
// overview stripe. Made whole before the views see it; main thread only.
class TourPlotStream : public zo::kesk::PlotStream, public zo::kesk::IWaveformDataSource {
public:
    static constexpr int64_t kSampleRate = 44100;

    TourPlotStream(int64_t seconds, float bpm);

    // A stripe of the same sound, ready, for the overview row.
    zo::vekit::RefPtr<zo::kesk::PlotStreamStripe> makeStripe() const;

    double getSampleRate() const override { return static_cast<double>(kSampleRate); }
    IWaveformDataSource* getDataSource() override { return this; }
    bool isReady() const override { return true; }
    int64_t getDuration() const override { return durationOf(m_samples, kSampleRate); }
    int64_t getLength() const override { return m_samples; }
    bool readPlotData(int32_t byteOffset, int32_t byteCount, void* dst) override;
    bool readStripeData(int32_t, int32_t, void*) override { return false; }

private:
    int64_t m_samples;
    std::vector<uint8_t> m_plot;
};

} // namespace screen_tour
