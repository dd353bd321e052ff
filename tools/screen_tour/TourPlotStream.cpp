/*
 * Synthesizes a track's sound and keeps only the plot bytes reduced from it. The constructor makes
 * the sound one reducer unit at a time and reduces each into its place in the buffer, so the plot
 * is whole before anyone can read it. readPlotData serves byte ranges of that buffer, and
 * makeStripe reduces the same bytes once more into an overview.
 */
#include "tools/screen_tour/TourPlotStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "app/ui/waveform/WaveformDataReducer.h"

namespace screen_tour {

namespace {

using Reducer = zo::kesk::WaveformDataReducer;

// One block of the sound from sample first on, mono on the 16-bit scale:
// a decaying kick on each beat, a softer hat between, a chord that swells
// every four bars, so that the waveform's bands and beats all show.
void makeBlock(int64_t first, float bpm, float* out)
{
    const double beat = 60.0 / bpm;
    for (int i = 0; i < Reducer::kSamplesPerUnit; ++i) {
        // Time comes from the sample's place in the whole track, so neighbouring blocks join
        // without a jump in phase.
        const double t = static_cast<double>(first + i) / TourPlotStream::kSampleRate;
        const double inBeat = std::fmod(t, beat);
        // Shifted by half a beat, so the hat strikes midway between kicks: at 120 bpm, at 0.25 s,
        // 0.75 s and so on.
        const double offBeat = std::fmod(t + beat / 2, beat);
        const double kick = std::exp(-14.0 * inBeat) * std::sin(2 * std::numbers::pi * 55.0 * t);
        const double hat = 0.3 * std::exp(-40.0 * offBeat) * std::sin(2 * std::numbers::pi * 7000.0 * t);
        // Moves between 0.2 and 1.0 over 16 beats, which is 8 s at 120 bpm.
        const double swell = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * t / (16 * beat));
        const double chord = 0.25 * swell
            * (std::sin(2 * std::numbers::pi * 220.0 * t) + std::sin(2 * std::numbers::pi * 277.2 * t)
                + std::sin(2 * std::numbers::pi * 329.6 * t));
        // The parts add up to at most 1 + 0.3 + 0.75, so the peak stays within 18450 and fits 16
        // bits.
        out[i] = static_cast<float>(9000.0 * (kick + hat + chord));
    }
}

} // namespace

TourPlotStream::TourPlotStream(int64_t seconds, float bpm)
    : m_samples(seconds * kSampleRate)
{
    m_sampleCount = m_samples;
    Reducer reducer;
    // Whole units only: samples after the last full one count in the length but get no plot data.
    const int64_t blocks = m_samples / Reducer::kSamplesPerUnit;
    m_plot.resize(static_cast<size_t>(blocks) * Reducer::kUnitBytes);
    std::vector<float> block(Reducer::kSamplesPerUnit);
    for (int64_t b = 0; b < blocks; ++b) {
        makeBlock(b * Reducer::kSamplesPerUnit, bpm, block.data());
        int32_t produced = 0;
        reducer.ReducePlotData(block.data(), Reducer::kSamplesPerUnit,
            m_plot.data() + static_cast<size_t>(b) * Reducer::kUnitBytes, produced);
    }
}

zo::vekit::RefPtr<zo::kesk::PlotStreamStripe> TourPlotStream::makeStripe() const
{
    auto stripe = zo::vekit::makeRef<zo::kesk::PlotStreamStripe>();
    stripe->setLength(m_samples, kSampleRate);
    Reducer reducer;
    std::vector<uint8_t> out(zo::kesk::PlotStreamStripe::kCapacity);
    // In the streamer's batches of whole units.
    constexpr size_t kBatch = 64 * Reducer::kUnitBytes;
    for (size_t at = 0; at < m_plot.size(); at += kBatch) {
        // The last batch may be shorter but still ends on a unit, as the plot holds whole units.
        const auto n = static_cast<int32_t>(std::min(kBatch, m_plot.size() - at));
        int32_t produced = 0;
        if (reducer.ReduceStripeData(m_plot.data() + at, n, static_cast<int32_t>(m_samples), out.data(), produced)
            && produced > 0) {
            stripe->append(out.data(), std::min(produced, zo::kesk::PlotStreamStripe::kCapacity));
        }
    }
    return stripe;
}

bool TourPlotStream::readPlotData(int32_t byteOffset, int32_t byteCount, void* dst)
{
    if (byteOffset < 0 || byteCount <= 0 || static_cast<size_t>(byteOffset) >= m_plot.size()) {
        return false;
    }
    const size_t n = std::min(static_cast<size_t>(byteCount), m_plot.size() - static_cast<size_t>(byteOffset));
    std::memcpy(dst, m_plot.data() + byteOffset, n);
    // A range running past the end still succeeds, with zeros for the rest: of 1000 bytes, 300
    // from offset 900 are 100 copied and 200 zero.
    if (n < static_cast<size_t>(byteCount)) {
        std::memset(static_cast<uint8_t*>(dst) + n, 0, static_cast<size_t>(byteCount) - n);
    }
    return true;
}

} // namespace screen_tour
