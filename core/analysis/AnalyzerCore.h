#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/analysis/TimbreFeatures.h"
#include "core/analysis/Transient.h"

namespace daz::dsp {

class AnalyzerEngine;

// Signal-processing core of the background track analysis. Fed the track
// mixed to mono at 22050 Hz, it computes in one pass the transient list,
// the loudness figure and the timbre model.
//
// Calling order: configure, process for every buffer, then transients(),
// timbreFeatures() and loudness(). The first transients() or
// timbreFeatures() call finalises the analysis; later calls return the
// same results. Runs on the analysis thread; not shared.
class AnalyzerCore {
public:
    AnalyzerCore();
    ~AnalyzerCore();

    AnalyzerCore(const AnalyzerCore&) = delete;
    AnalyzerCore& operator=(const AnalyzerCore&) = delete;

    // sampleCount: the track length in frames at 44100 Hz (sizes the timbre
    // rows and the growing lists). Timbre rows need transients on.
    void configure(uint64_t sampleCount, bool transients, bool loudness, bool timbre);

    void process(const float* samples, uint32_t count);

    // Sorted by position, no equal positions; valid while the core lives.
    const std::vector<Transient>& transients();
    const TimbreFeatures& timbreFeatures();
    // Loudness figure in dB of everything processed so far.
    float loudness() const;

    const AnalyzerEngine& engine() const { return *m_engine; }

private:
    std::unique_ptr<AnalyzerEngine> m_engine;
    bool m_transients = false;
    bool m_loudness = false;
    bool m_timbre = false;
};

} // namespace daz::dsp
