// Counts heap allocations made while a check is active, to show that the
// per-hop analysis path allocates nothing once configured.
#include "core/analysis/AnalyzerCore.h"
#include "core/analysis/CepstralLifter.h"
#include "core/analysis/HalfbandDecimator.h"
#include "core/analysis/PitchAnalyzer.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include <gtest/gtest.h>

namespace {

thread_local bool t_counting = false;
std::atomic<int> g_allocations { 0 };

void* allocate(std::size_t size, std::size_t alignment)
{
    if (t_counting)
        ++g_allocations;
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t))
        p = std::malloc(size ? size : 1);
    else if (posix_memalign(&p, alignment, size ? size : 1) != 0)
        p = nullptr;
    if (!p)
        throw std::bad_alloc();
    return p;
}

class AllocationCheck {
public:
    AllocationCheck()
    {
        g_allocations = 0;
        t_counting = true;
    }
    ~AllocationCheck() { t_counting = false; }
    int count() const { return g_allocations; }
};

} // namespace

void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new[](std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, std::size_t(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate(size, std::size_t(a)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

// After configure, a whole track of decimation, hop engine (transients,
// loudness, timbre rows) and semitone frames allocates nothing.
TEST(AnalysisAllocations, NoneAfterConfigure)
{
    const uint32_t seconds = 12, block = 4096;
    std::vector<float> mono(size_t(seconds) * 44100);
    for (size_t i = 0; i < mono.size(); ++i) {
        const double t = double(i) / 44100.0;
        mono[i] = float(std::exp(-std::fmod(t, 0.5) * 30.0) * std::sin(2 * M_PI * 80.0 * t)
            + 0.2 * std::sin(2 * M_PI * 440.0 * t));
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
        for (size_t at = block; at + 2 * block <= mono.size(); at += block) {
            decimator.process(mono.data() + at, block);
            core.process(decimator.output(), decimator.outputSize());
            pitch.process(mono.data() + at, semitones.data());
            lifter.apply(semitones.data(), liftered.data());
        }
        allocations = check.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(core.transients().size(), 10u);
}
