#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/dsp/KickOnsets.h"
#include "core/dsp/TimeStretcher.h"
#include "tests/support/AllocationCounter.h"

using namespace zo::kesk;

namespace {

constexpr double kSampleRate = 44100.0;
constexpr double kBpm = 124.0;

double noise(int64_t i)
{
    uint32_t n = static_cast<uint32_t>(i) * 2654435761u;
    n ^= n >> 15;
    n *= 2246822519u;
    n ^= n >> 13;
    return static_cast<double>(n >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
}

// Drums and chords at 124 BPM on the 16-bit scale, the first beat at frame
// 0: a kick with a falling pitch and no beater click on every beat (its body
// is all there is to place), a snare on 2 and 4, a hat on every off-beat, a
// bass note after it, and a triad a bar (four chords in turn).
struct DrumsAndChords {
    explicit DrumsAndChords(double seconds)
    {
        const auto frames = static_cast<int64_t>(seconds * kSampleRate);
        const double beat = 60.0 / kBpm;
        const double chords[4][3] = { { 220.0, 277.18, 329.63 }, { 293.66, 369.99, 440.0 }, { 329.63, 415.3, 493.88 },
            { 246.94, 293.66, 369.99 } };
        samples.resize(static_cast<size_t>(frames));
        for (int64_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / kSampleRate;
            const auto beatIndex = static_cast<int64_t>(t / beat);
            const double sinceBeat = t - static_cast<double>(beatIndex) * beat;
            const double sinceOffBeat = std::fmod(t + beat / 2.0, beat);
            const double* chord = chords[(beatIndex / 4) % 4];
            double v = 0.0;
            for (int k = 0; k < 3; ++k)
                v += 1600.0 * std::sin(2.0 * M_PI * chord[k] * t) + 500.0 * std::sin(4.0 * M_PI * chord[k] * t);
            const double bassEnvelope
                = std::clamp(std::min(sinceOffBeat / 0.005, (beat * 0.45 - sinceOffBeat) / 0.02), 0.0, 1.0);
            v += 4000.0 * bassEnvelope * std::sin(2.0 * M_PI * chord[0] / 4.0 * sinceOffBeat);
            const double kickPhase
                = 2.0 * M_PI * (48.0 * sinceBeat + 110.0 * 0.025 * (1.0 - std::exp(-sinceBeat / 0.025)));
            v += 20000.0 * std::exp(-sinceBeat / 0.12) * std::sin(kickPhase);
            if (beatIndex % 2 == 1)
                v += 5000.0 * std::exp(-sinceBeat / 0.05) * noise(i)
                    + 2600.0 * std::exp(-sinceBeat / 0.03) * std::sin(2.0 * M_PI * 190.0 * sinceBeat);
            if (sinceOffBeat < 0.05)
                v += 2000.0 * std::exp(-sinceOffBeat / 0.01) * noise(i + 7);
            samples[static_cast<size_t>(i)] = static_cast<float>(std::round(std::clamp(v, -32767.0, 32767.0)));
        }
        for (int64_t k = 0;; ++k) {
            const auto at = static_cast<int64_t>(std::llround(static_cast<double>(k) * beat * kSampleRate));
            if (at >= frames)
                break;
            beats.push_back(at);
        }
    }
    std::vector<float> samples;
    std::vector<int64_t> beats;
};

// A stereo source stretched as the stream engine does it: the pad, a run-in
// of 4096 frames before frame 0, the latency dropped; output frame j is then
// source frame j x rate.
struct Stereo {
    std::vector<float> left, right;
};

Stereo stretchedStereo(const Stereo& source, double rate)
{
    TimeStretcher stretcher(2, static_cast<int>(kSampleRate));
    stretcher.reset();
    stretcher.setRate(rate);
    constexpr int64_t kRunIn = 4096;
    const auto frames = static_cast<int64_t>(source.left.size());
    std::vector<float> left(4096), right(4096), outLeft(4096), outRight(4096);
    auto feed = [&](int64_t from, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const int64_t at = from + static_cast<int64_t>(i);
            const bool inside = at >= 0 && at < frames;
            left[i] = inside ? source.left[static_cast<size_t>(at)] : 0.0f;
            right[i] = inside ? source.right[static_cast<size_t>(at)] : 0.0f;
        }
        const float* in[2] = { left.data(), right.data() };
        stretcher.process(in, n);
    };
    for (size_t pad = stretcher.startPad(); pad > 0;) {
        const size_t n = std::min<size_t>(pad, left.size());
        feed(-(1 << 30), n);
        pad -= n;
    }
    auto drop = static_cast<int64_t>(stretcher.latency()) + std::llround(static_cast<double>(kRunIn) / rate);
    Stereo out;
    const auto wanted = static_cast<size_t>(static_cast<double>(frames) / rate);
    int64_t position = -kRunIn;
    while (out.left.size() < wanted && position < frames + 100000) {
        const size_t n = std::min<size_t>(std::max<size_t>(stretcher.framesRequired(), 1), left.size());
        feed(position, n);
        position += static_cast<int64_t>(n);
        float* outs[2] = { outLeft.data(), outRight.data() };
        for (size_t got; (got = stretcher.retrieve(outs, outLeft.size())) > 0;) {
            for (size_t i = 0; i < got; ++i) {
                if (drop > 0) {
                    --drop;
                    continue;
                }
                out.left.push_back(outLeft[i]);
                out.right.push_back(outRight[i]);
            }
        }
    }
    return out;
}

std::vector<float> stretched(const std::vector<float>& source, double rate)
{
    return stretchedStereo({ source, source }, rate).left;
}

// The band below 250 Hz (two cascaded second-order low-passes), where the
// kick's body is and the chords are not.
std::vector<double> lowBand(const std::vector<float>& x)
{
    const double w0 = 2.0 * M_PI * 250.0 / kSampleRate;
    const double alpha = std::sin(w0) / std::sqrt(2.0);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 - std::cos(w0)) / 2.0 / a0, b1 = 2.0 * b0, a1 = -2.0 * std::cos(w0) / a0,
                 a2 = (1.0 - alpha) / a0;
    double state[2][2] = {};
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        double v = x[i];
        for (auto& s : state) {
            const double out = b0 * v + s[0];
            s[0] = b1 * v - a1 * out + s[1];
            s[1] = b0 * v - a2 * out;
            v = out;
        }
        y[i] = v;
    }
    return y;
}

// Where a kick lands in the output against where the rate puts it, in
// frames: the lag that best matches the source's low band over the kick's
// first 25 ms (from 5 ms before it), within 12 ms, to a fraction of a frame.
double kickLag(const std::vector<double>& source, int64_t kick, const std::vector<double>& output, double rate)
{
    const int64_t from = kick - 220, to = kick + 882;
    constexpr int kReach = 530;
    const double expected = static_cast<double>(kick) / rate;
    const int64_t base = std::llround(expected) - kick;
    std::vector<double> match(2 * kReach + 1);
    for (int lag = -kReach; lag <= kReach; ++lag) {
        double sum = 0.0;
        for (int64_t i = from; i < to; ++i) {
            const int64_t j = i + base + lag;
            if (j >= 0 && j < static_cast<int64_t>(output.size()))
                sum += source[static_cast<size_t>(i)] * output[static_cast<size_t>(j)];
        }
        match[static_cast<size_t>(lag + kReach)] = sum;
    }
    const auto best = static_cast<size_t>(std::max_element(match.begin(), match.end()) - match.begin());
    double fraction = 0.0;
    if (best > 0 && best + 1 < match.size()) {
        const double curve = match[best - 1] - 2.0 * match[best] + match[best + 1];
        if (curve != 0.0)
            fraction = 0.5 * (match[best - 1] - match[best + 1]) / curve;
    }
    return static_cast<double>(kick + base) + static_cast<double>(best) - kReach + fraction - expected;
}

// A kick without a beater click (a falling pitch, its body only), t seconds
// after it starts.
double kickBody(double t)
{
    const double phase = 2.0 * M_PI * (48.0 * t + 110.0 * 0.025 * (1.0 - std::exp(-t / 0.025)));
    return 20000.0 * std::exp(-t / 0.12) * std::sin(phase);
}

// Level in dB of each block of x after two band-passes around f0 (RBJ,
// 0 dB at f0), which keep a tone and drop the kick's body.
std::vector<double> toneLevels(const std::vector<float>& x, double f0, double q, size_t block)
{
    const double w0 = 2.0 * M_PI * f0 / kSampleRate;
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w0) / a0, a2 = (1.0 - alpha) / a0;
    std::vector<double> y(x.begin(), x.end());
    for (int stage = 0; stage < 2; ++stage) {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (double& v : y) {
            const double out = b0 * v + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    std::vector<double> levels(y.size() / block);
    for (size_t b = 0; b < levels.size(); ++b) {
        double sum = 0.0;
        for (size_t i = b * block; i < (b + 1) * block; ++i)
            sum += y[i] * y[i];
        levels[b] = 10.0 * std::log10(sum / static_cast<double>(block) + 1e-9);
    }
    return levels;
}

// Level in dB of windows of `span` frames of x, one every `hop` frames.
std::vector<double> windowLevels(const std::vector<float>& x, size_t span, size_t hop)
{
    std::vector<double> levels;
    for (size_t at = 0; at + span <= x.size(); at += hop) {
        double sum = 0.0;
        for (size_t i = at; i < at + span; ++i)
            sum += static_cast<double>(x[i]) * x[i];
        levels.push_back(10.0 * std::log10(sum / static_cast<double>(span) + 1e-9));
    }
    return levels;
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

double energy(const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return sum;
}

} // namespace

// Key-locked kicks over chords land where the rate puts them, every one
// within 1 ms, at the rates DJs mix at.
TEST(TimeStretcher, KicksOverChordsLandWithinAMillisecond)
{
    const DrumsAndChords track(12.0);
    const std::vector<double> source = lowBand(track.samples);
    for (double rate : { 0.85, 0.9, 0.95, 1.0, 1.05, 1.1, 1.15 }) {
        const std::vector<double> output = lowBand(stretched(track.samples, rate));
        double worst = 0.0;
        int checked = 0;
        for (int64_t kick : track.beats) {
            if (kick < 4410 || static_cast<double>(kick + 4410) / rate >= static_cast<double>(output.size()))
                continue;
            const double lag = kickLag(source, kick, output, rate);
            worst = std::max(worst, std::fabs(lag));
            ++checked;
            if (getenv("KEYLOCK_VERBOSE"))
                printf("rate %.2f kick at %lld: %+.1f frames\n", rate, static_cast<long long>(kick), lag);
            EXPECT_LE(std::fabs(lag), 44.1)
                << "rate " << rate << ": the kick at " << kick << " lands " << lag << " frames off";
        }
        EXPECT_GE(checked, 18) << rate;
        if (getenv("KEYLOCK_VERBOSE"))
            printf("rate %.2f: worst %.1f frames over %d kicks\n", rate, worst, checked);
    }
}

// The onsets found are the kicks, each within a block of where it starts,
// and a held chord starts none.
TEST(TimeStretcher, KickOnsetsAreTheKicks)
{
    const DrumsAndChords track(6.0);
    KickOnsets onsets(1, static_cast<int>(kSampleRate));
    std::vector<int64_t> found;
    for (size_t at = 0; at < track.samples.size(); at += 512) {
        const float* piece[1] = { track.samples.data() + at };
        if (const auto onset = onsets.note(piece, std::min<size_t>(512, track.samples.size() - at)))
            found.push_back(*onset);
    }
    ASSERT_EQ(found.size(), track.beats.size());
    for (size_t k = 0; k < found.size(); ++k)
        EXPECT_NEAR(static_cast<double>(found[k]), static_cast<double>(track.beats[k]), 64.0) << k;

    std::vector<float> chord(88200);
    for (size_t i = 0; i < chord.size(); ++i)
        chord[i] = static_cast<float>(8000.0 * std::sin(2.0 * M_PI * 110.0 * static_cast<double>(i) / kSampleRate));
    onsets.reset();
    int started = 0;
    for (size_t at = 0; at < chord.size(); at += 512) {
        const float* piece[1] = { chord.data() + at };
        const auto onset = onsets.note(piece, std::min<size_t>(512, chord.size() - at));
        if (onset && getenv("KEYLOCK_VERBOSE"))
            printf("chord onset at %lld\n", static_cast<long long>(*onset));
        started += onset ? 1 : 0;
    }
    EXPECT_EQ(started, 1); // its start only
}

// Loud noise bursts (hats of white noise) over a held chord carry their low
// band along at about a hundredth of their level: they start no engine, for
// an engine started there costs the stretcher and places no kick; a kick
// under the same bursts is still found where it starts. A click out of
// silence, with next to no low band, is an onset wherever in a block it
// begins.
TEST(TimeStretcher, NoiseBurstsAreNoKicks)
{
    {
        const auto frames = static_cast<int64_t>(4.0 * kSampleRate);
        std::vector<float> samples(static_cast<size_t>(frames));
        std::vector<int64_t> clicks;
        // 21000 + 7 frames apart: each click starts at another place in a block.
        for (int64_t start = 4410; start + 1323 < frames; start += 21007) {
            clicks.push_back(start);
            for (int64_t i = 0; i < 1323; ++i) {
                const double t = static_cast<double>(i) / kSampleRate;
                samples[static_cast<size_t>(start + i)] = static_cast<float>(
                    std::round(2600.0 * std::exp(-t / 0.006) * std::sin(2.0 * M_PI * 1000.0 * t + M_PI / 2.0)));
            }
        }
        KickOnsets onsets(1, static_cast<int>(kSampleRate));
        std::vector<int64_t> found;
        for (int64_t at = 0; at < frames; at += 512) {
            const float* piece[1] = { samples.data() + at };
            if (const auto onset = onsets.note(piece, static_cast<size_t>(std::min<int64_t>(512, frames - at))))
                found.push_back(*onset);
        }
        ASSERT_EQ(found.size(), clicks.size()) << "clicks out of silence";
        for (size_t k = 0; k < found.size(); ++k)
            EXPECT_NEAR(static_cast<double>(found[k]), static_cast<double>(clicks[k]), 96.0) << "click " << k;
    }
    const auto frames = static_cast<int64_t>(10.0 * kSampleRate);
    const double hatSpacing = 60.0 / 126.0 / 2.0;
    for (const bool withKicks : { false, true }) {
        std::vector<float> samples(static_cast<size_t>(frames));
        std::vector<int64_t> kicks;
        for (int64_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / kSampleRate;
            const double sinceHat = std::fmod(t, hatSpacing);
            double v = 5000.0 * std::sin(2.0 * M_PI * 330.0 * t) + 4000.0 * std::sin(2.0 * M_PI * 495.0 * t)
                + 6000.0 * std::exp(-sinceHat * 80.0) * noise(i);
            if (withKicks)
                v += kickBody(std::fmod(t, 0.5));
            samples[static_cast<size_t>(i)] = static_cast<float>(std::round(std::clamp(v, -32767.0, 32767.0)));
        }
        if (withKicks) {
            for (int64_t kick = 22050; kick < frames; kick += 22050)
                kicks.push_back(kick);
        }
        KickOnsets onsets(1, static_cast<int>(kSampleRate));
        std::vector<int64_t> found;
        for (int64_t at = 0; at < frames; at += 512) {
            const float* piece[1] = { samples.data() + at };
            const auto onset = onsets.note(piece, static_cast<size_t>(std::min<int64_t>(512, frames - at)));
            // The sound's own start may count; it is not checked.
            if (onset && *onset >= 4410)
                found.push_back(*onset);
        }
        ASSERT_EQ(found.size(), kicks.size()) << (withKicks ? "kicks under bursts" : "bursts alone");
        for (size_t k = 0; k < found.size(); ++k)
            EXPECT_NEAR(static_cast<double>(found[k]), static_cast<double>(kicks[k]), 64.0) << k;
    }
}

// A held tone keeps its level where the stretcher hands over to the engine
// started at a kick: from 20 ms before to 30 ms after each kick (a kick
// without a click every half second) the tone stays within 3 dB of its
// median in every millisecond, and the kicks stay within 1 ms of their
// place, over 31 s of each tone at each rate: the dips came in patterns
// that repeat every 8 s (the kicks fall 2 frames later in the onset finder's
// blocks each time), deepest 12-20 ms before the kick. Faded straight from
// one engine to the other, the tone dipped by up to 13 dB (1 ms blocks) at
// most kicks; with the engines' phases locked to their peaks, by up to
// 8 dB before every sixteenth kick (2.5 kHz at 0.85); turned over 1024
// frames, by 3 dB. TIMESTRETCHER_SECONDS sets a longer track for a run by
// hand.
namespace {

void expectHeldToneKeepsItsLevelAtKicks(double tone)
{
    constexpr double kKickSpacing = 0.5; // seconds
    constexpr size_t kBlock = 44; // 1 ms
    const double seconds
        = std::max(getenv("TIMESTRETCHER_SECONDS") ? atof(getenv("TIMESTRETCHER_SECONDS")) : 0.0, 31.0);
    std::vector<float> source(static_cast<size_t>(seconds * kSampleRate));
    std::vector<int64_t> kicks;
    for (size_t i = 0; i < source.size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double sinceKick = std::fmod(t, kKickSpacing);
        // Whole numbers, as the stream engine reads them from a 16-bit
        // file: the dips depend on the last bit.
        source[i] = static_cast<float>(std::round(8000.0 * std::sin(2.0 * M_PI * tone * t) + kickBody(sinceKick)));
    }
    for (double t = 0.0; t * kSampleRate < static_cast<double>(source.size()); t += kKickSpacing)
        kicks.push_back(std::llround(t * kSampleRate));
    const std::vector<double> sourceLow = lowBand(source);
    for (double rate : { 0.85, 0.92, 1.08, 1.15 }) {
        const std::vector<float> output = stretched(source, rate);
        const std::vector<double> levels = toneLevels(output, tone, tone < 600.0 ? 4.0 : 2.0, kBlock);
        const double typical = median(std::vector<double>(levels.begin() + 200, levels.end() - 50));
        const std::vector<double> outputLow = lowBand(output);
        int checked = 0;
        int dipped = 0;
        double worst = 0.0;
        for (int64_t kick : kicks) {
            const double at = static_cast<double>(kick) / rate;
            const auto first = static_cast<size_t>(std::max(at - 0.020 * kSampleRate, 0.0)) / kBlock;
            const auto last = static_cast<size_t>(at + 0.030 * kSampleRate) / kBlock;
            if (kick < 4410 || last + 50 >= levels.size())
                continue;
            ++checked;
            double deepest = 0.0;
            size_t deepestBlock = first;
            for (size_t b = first; b <= last; ++b) {
                if (levels[b] - typical < deepest) {
                    deepest = levels[b] - typical;
                    deepestBlock = b;
                }
            }
            worst = std::min(worst, deepest);
            const double deepestMs = (static_cast<double>(deepestBlock * kBlock + kBlock / 2) - at) / 44.1;
            if (deepest < -3.0 && ++dipped <= 3)
                ADD_FAILURE() << tone << " Hz at rate " << rate << ": dips " << deepest << " dB " << deepestMs
                              << " ms from the kick at " << kick;
            const double lag = kickLag(sourceLow, kick, outputLow, rate);
            EXPECT_LE(std::fabs(lag), 44.1)
                << tone << " Hz at rate " << rate << ": the kick at " << kick << " lands " << lag << " frames off";
            if (getenv("KEYLOCK_VERBOSE"))
                printf("%.0f Hz rate %.2f kick %lld: dip %.1f dB at %+.1f ms, %+.1f frames\n", tone, rate,
                    static_cast<long long>(kick), deepest, deepestMs, lag);
        }
        EXPECT_EQ(dipped, 0) << tone << " Hz at rate " << rate << ": kicks dipping beyond 3 dB of " << checked
                             << ", the deepest " << worst << " dB";
        EXPECT_GE(checked, static_cast<int>(seconds / kKickSpacing) - 3) << tone << " " << rate;
    }
}

} // namespace

// One case a tone, so that the shards share them out.
TEST(TimeStretcher, HeldToneOf440HzKeepsItsLevelAtKicks)
{
    expectHeldToneKeepsItsLevelAtKicks(440.0);
}

TEST(TimeStretcher, HeldToneOf1kHzKeepsItsLevelAtKicks)
{
    expectHeldToneKeepsItsLevelAtKicks(1000.0);
}

TEST(TimeStretcher, HeldToneOf2500HzKeepsItsLevelAtKicks)
{
    expectHeldToneKeepsItsLevelAtKicks(2500.0);
}

// Held bass keeps its level: a steady 55 + 110 Hz tone, and a line of held
// bass notes, dip by no more than 3 dB in any window (a cycle of the note,
// one every 10 ms) below the median of its note. The library's own phase resets at
// transients it found in the held bass cut a cycle about five times a
// second above rate 1 (up to 10 dB).
TEST(TimeStretcher, HeldBassKeepsItsLevel)
{
    constexpr double kSeconds = 6.0;
    const auto frames = static_cast<size_t>(kSeconds * kSampleRate);
    std::vector<float> steady(frames), notes(frames);
    const double line[] = { 55.0, 65.41, 73.42, 49.0 };
    constexpr double kNote = 1.5; // seconds
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        steady[i]
            = static_cast<float>(6000.0 * std::sin(2.0 * M_PI * 55.0 * t) + 6000.0 * std::sin(2.0 * M_PI * 110.0 * t));
        // Each note held for its length and played legato, its phase running on.
        phase += 2.0 * M_PI * line[static_cast<size_t>(t / kNote) % 4] / kSampleRate;
        notes[i] = static_cast<float>(9000.0 * std::sin(phase) + 3000.0 * std::sin(2.0 * phase));
    }
    constexpr size_t kHop = 441; // 10 ms
    for (double rate : { 0.85, 0.92, 1.08, 1.15 }) {
        for (const std::vector<float>* source : { &steady, &notes }) {
            const std::vector<float> output = stretched(*source, rate);
            // Windows grouped by the note they lie in, clear of its changes.
            const double noteFrames = kNote * kSampleRate / rate;
            for (int note = 0; (note + 1) * noteFrames <= static_cast<double>(output.size()); ++note) {
                const double pitch = source == &steady ? 55.0 : line[note % 4];
                const auto kSpan = static_cast<size_t>(std::lround(kSampleRate / pitch));
                const std::vector<double> levels = windowLevels(output, kSpan, kHop);
                std::vector<double> held;
                for (size_t w = 0; w < levels.size(); ++w) {
                    const double from = static_cast<double>(w * kHop);
                    if (from >= note * noteFrames + 0.1 * kSampleRate
                        && from + kSpan <= (note + 1) * noteFrames - 0.05 * kSampleRate)
                        held.push_back(levels[w]);
                }
                const double typical = median(held);
                const double lowest = *std::min_element(held.begin(), held.end());
                EXPECT_GE(lowest - typical, -3.0)
                    << (source == &steady ? "steady tone" : "bass line") << " at rate " << rate << ", note " << note;
                if (getenv("KEYLOCK_VERBOSE"))
                    printf("%s rate %.2f note %d: lowest %.1f dB\n", source == &steady ? "steady" : "line", rate, note,
                        lowest - typical);
            }
        }
    }
}

// A track on one channel stays there: the silent channel's output is more
// than 60 dB below the other's, either way round (stretched together, the
// channels leaked into each other).
TEST(TimeStretcher, OneChannelStaysInItsChannel)
{
    const DrumsAndChords track(6.0);
    const std::vector<float> silence(track.samples.size(), 0.0f);
    for (double rate : { 0.85, 1.15 }) {
        const Stereo onLeft = stretchedStereo({ track.samples, silence }, rate);
        const Stereo onRight = stretchedStereo({ silence, track.samples }, rate);
        const double leftToRight = 10.0 * std::log10(energy(onLeft.right, 0) / energy(onLeft.left, 0) + 1e-30);
        const double rightToLeft = 10.0 * std::log10(energy(onRight.left, 0) / energy(onRight.right, 0) + 1e-30);
        EXPECT_LT(leftToRight, -60.0) << rate;
        EXPECT_LT(rightToLeft, -60.0) << rate;
        if (getenv("KEYLOCK_VERBOSE"))
            printf("rate %.2f: left into right %.1f dB, right into left %.1f dB\n", rate, leftToRight, rightToLeft);
    }
}

// Handing over at kicks allocates nothing and takes no lock: the stream
// engine's worker stretches without either once the stretcher is made.
TEST(TimeStretcher, HandingOverAllocatesNothing)
{
    const DrumsAndChords track(4.0);
    TimeStretcher stretcher(2, static_cast<int>(kSampleRate));
    stretcher.reset();
    stretcher.setRate(1.08);
    std::vector<float> out(4096);
    float* outs[2] = { out.data(), out.data() };
    size_t at = 0;
    auto run = [&](size_t until) {
        for (; at + 512 <= until; at += 512) {
            const float* in[2] = { track.samples.data() + at, track.samples.data() + at };
            stretcher.process(in, 512);
            while (stretcher.retrieve(outs, out.size()) > 0) { }
        }
    };
    run(44100); // the engines' first run
    testing_support::AllocationGuard guard;
    run(track.samples.size()); // five kicks or more
    EXPECT_EQ(guard.count(), 0u);
    EXPECT_EQ(guard.lockCount(), 0u);
}
