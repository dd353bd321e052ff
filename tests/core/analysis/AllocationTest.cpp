// Shows that the per-hop analysis path allocates nothing once configured.
#include "core/analysis/AnalyzerCore.h"
#include "core/analysis/CepstralLifter.h"
#include "core/analysis/HalfbandDecimator.h"
#include "core/analysis/PitchAnalyzer.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using AllocationCheck = testing_support::AllocationGuard;

// After configure, a whole track of decimation, hop engine (transients,
// loudness, timbre rows) and semitone frames allocates nothing.
TEST(AnalysisAllocations, NoneAfterConfigure)
{
    // The signal is an 80 Hz tone whose decay restarts every 0.5 s over a steady 440 Hz one; each
    // restart falls after 40 whole cycles, so it begins near phase 0.
    const uint32_t seconds = 12, block = 4096;
    std::vector<float> mono(size_t(seconds) * 44100);
    for (size_t i = 0; i < mono.size(); ++i) {
        const double t = double(i) / 44100.0;
        mono[i] = float(
            std::exp(-std::fmod(t, 0.5) * 30.0) * std::sin(2 * M_PI * 80.0 * t) + 0.2 * std::sin(2 * M_PI * 440.0 * t));
    }

    daz::dsp::HalfbandDecimator decimator;
    daz::dsp::AnalyzerCore core;
    daz::dsp::PitchAnalyzer pitch(8192);
    daz::dsp::CepstralLifter lifter(60, 0.36f);
    decimator.configure(44100.0f, 22050.0f);
    core.configure(mono.size(), true, true, true);
    pitch.configure(5513, daz::dsp::PitchAnalysisParams(), 22050.0f);
    std::vector<float> semitones(60), liftered(60);
    decimator.process(mono.data(), block); // sizes the output buffer

    int allocations = 0;
    {
        AllocationCheck check;
        // The pitch call gets only a pointer, so the bound keeps 2 * 4096 = 8192 samples readable
        // from `at`, the size given to its constructor.
        for (size_t at = block; at + 2 * block <= mono.size(); at += block) {
            decimator.process(mono.data() + at, block);
            core.process(decimator.output(), decimator.outputSize());
            pitch.process(mono.data() + at, semitones.data());
            lifter.apply(semitones.data(), liftered.data());
        }
        // Read while the guard still lives; the assertions and `transients()` run after its scope,
        // so whatever they allocate is not counted.
        allocations = check.count();
    }
    EXPECT_EQ(allocations, 0);
    // Keeps the zero from being an empty success: 12 s hold 24 decays, so more than 10 transients
    // show that the engine really worked.
    EXPECT_GT(core.transients().size(), 10u);
}
