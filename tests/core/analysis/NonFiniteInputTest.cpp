// NaN and infinities from a damaged decode count as 0 on every analysis path,
// and no NaN or infinity reaches a value the analysis stores.
#include "core/analysis/AnalyzerCore.h"
#include "core/analysis/AnalyzerEngine.h"
#include "core/analysis/HalfbandDecimator.h"
#include "core/analysis/PitchAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

using daz::dsp::AnalyzerCore;

namespace {

// Pulses of a 60 Hz + 440 Hz tone every 0.5 s, 3 s long, at `rate` Hz.
std::vector<float> pulses(double rate)
{
    std::vector<float> x(static_cast<size_t>(3.0 * rate));
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / rate;
        const double envelope = std::exp(-std::fmod(t, 0.5) * 12.0);
        x[i] = float(envelope * (0.6 * std::sin(2 * M_PI * 60.0 * t) + 0.3 * std::sin(2 * M_PI * 440.0 * t)));
    }
    return x;
}

// The same signal twice: once with a run of NaN, +inf and -inf samples, and
// once with zeros in their place.
struct DamagedPair {
    std::vector<float> clean;
    std::vector<float> damaged;
};

DamagedPair damage(std::vector<float> x, size_t from, size_t count)
{
    DamagedPair pair { x, x };
    const float bad[] = { std::nanf(""), INFINITY, -INFINITY };
    for (size_t i = from; i < from + count && i < x.size(); ++i) {
        pair.clean[i] = 0.0f;
        pair.damaged[i] = bad[i % 3];
    }
    return pair;
}

AnalyzerCore& analyse(AnalyzerCore& core, const std::vector<float>& x)
{
    core.configure(uint64_t(x.size()) * 2, true, true, true);
    for (size_t at = 0; at < x.size(); at += 4096)
        core.process(x.data() + at, uint32_t(std::min<size_t>(4096, x.size() - at)));
    return core;
}

std::vector<float> onsets(const std::vector<float>& x)
{
    AnalyzerCore core;
    std::vector<float> values;
    for (const daz::dsp::Transient& t : analyse(core, x).transients()) {
        values.push_back(float(t.position));
        values.push_back(t.strength);
        values.push_back(t.lowRise);
    }
    return values;
}

std::vector<float> loudness(const std::vector<float>& x)
{
    AnalyzerCore core;
    std::vector<float> values = analyse(core, x).engine().loudnessMeter().frames();
    values.push_back(core.loudness());
    return values;
}

std::vector<float> timbre(const std::vector<float>& x)
{
    AnalyzerCore core;
    const daz::dsp::TimbreFeatures& f = analyse(core, x).timbreFeatures();
    std::vector<float> values;
    for (const auto* part : { &f.mean, &f.deltaMean })
        values.insert(values.end(), part->begin(), part->end());
    for (const auto* part : { &f.covariance, &f.inverse, &f.deltaCovariance, &f.deltaInverse })
        values.insert(values.end(), part->begin(), part->end());
    return values;
}

// The key detector's semitone frames (5513 samples at 22050 Hz) taken
// straight from the signal; compressed as the key detector asks, or raw.
std::vector<float> semitoneFrames(const std::vector<float>& x, bool compress)
{
    daz::dsp::PitchAnalysisParams params;
    params.compressionFactor = 250.0f;
    params.compress = compress;
    daz::dsp::PitchAnalyzer analyzer(8192);
    analyzer.configure(5513, params, 22050.0f);
    std::vector<float> values, out(60);
    for (size_t at = 0; at + 5513 <= x.size(); at += 2756) {
        analyzer.process(x.data() + at, out.data());
        values.insert(values.end(), out.begin(), out.end());
    }
    return values;
}

std::vector<float> pitch(const std::vector<float>& x)
{
    return semitoneFrames(x, true);
}

// The key path of the front end: 44100 Hz through the decimator, then the
// semitone frames of its output.
std::vector<float> keyPath(const std::vector<float>& x)
{
    daz::dsp::HalfbandDecimator decimator;
    decimator.configure(44100.0f, 22050.0f);
    std::vector<float> decimated;
    for (size_t at = 0; at < x.size(); at += 4095) {
        decimator.process(x.data() + at, uint32_t(std::min<size_t>(4095, x.size() - at)));
        decimated.insert(decimated.end(), decimator.output(), decimator.output() + decimator.outputSize());
    }
    return pitch(decimated);
}

bool allFinite(const std::vector<float>& values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

} // namespace

TEST(NonFiniteInput, CountsAsZeroOnEveryPath)
{
    struct Path {
        const char* name;
        double rate;
        std::function<std::vector<float>(const std::vector<float>&)> run;
    };
    const Path paths[] = {
        { "onsets", 22050.0, onsets },
        { "loudness", 22050.0, loudness },
        { "timbre", 22050.0, timbre },
        { "pitch", 22050.0, pitch },
        { "decimator and pitch", 44100.0, keyPath },
    };
    for (const Path& path : paths) {
        // A run of bad samples inside the second pulse.
        const DamagedPair pair = damage(pulses(path.rate), size_t(0.6 * path.rate), 300);
        const std::vector<float> expected = path.run(pair.clean);
        const std::vector<float> values = path.run(pair.damaged);
        ASSERT_FALSE(expected.empty()) << path.name;
        EXPECT_TRUE(allFinite(values)) << path.name;
        EXPECT_EQ(values, expected) << path.name;
    }
}

// Finite samples far outside [-1, 1] overflow the spectra; the loudness
// frames and the semitone values stay finite all the same.
TEST(NonFiniteInput, OverflowingSamplesStoreNoNonFiniteValue)
{
    std::vector<float> x = pulses(22050.0);
    for (size_t i = 20000; i < 30000; ++i)
        x[i] = (i % 2 ? 1.0f : -1.0f) * 3.0e38f;
    EXPECT_TRUE(allFinite(loudness(x)));
    EXPECT_TRUE(allFinite(semitoneFrames(x, false)));
    EXPECT_TRUE(allFinite(pitch(x)));
    EXPECT_TRUE(allFinite(onsets(x)));
    EXPECT_TRUE(allFinite(timbre(x)));
}
