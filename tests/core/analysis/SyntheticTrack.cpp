/*
 * Builds test audio as one mono float mix and returns it as interleaved stereo PCM. Both
 * generators walk a grid of times in seconds and sum short bursts into the mix through addAt, so
 * sounds may overlap freely. toPcm then scales the finished mix by its own peak, so the levels in
 * the formulas matter only relative to each other. musicTrack draws its noise from a generator
 * seeded by the spec, which makes a track repeatable, and writeWave stores such a buffer on disk.
 */
#include "SyntheticTrack.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "core/audio/stream/WaveFile.h"

namespace testing_tracks {

namespace {

constexpr double kRate = 44100.0;
constexpr double kTwoPi = 2.0 * M_PI;

double noteHz(int midi)
{
    // Note 69 is 440 Hz and twelve notes double the frequency: 81 gives 880 Hz, 57 gives 220 Hz.
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

std::vector<int16_t> toPcm(const std::vector<float>& mono)
{
    // Starting just above zero keeps the division below defined for a silent mix, which then stays
    // silent.
    float peak = 1e-9f;
    for (float v : mono)
        peak = std::max(peak, std::fabs(v));
    // The loudest sample lands near 26214, so the cast to 16 bits cannot overflow.
    const float scale = 0.8f * 32767.0f / peak;
    std::vector<int16_t> out(2 * mono.size());
    for (size_t i = 0; i < mono.size(); ++i) {
        const auto s = static_cast<int16_t>(std::lround(mono[i] * scale));
        out[2 * i] = s;
        out[2 * i + 1] = s;
    }
    return out;
}

// Adds a burst starting at a time, length seconds long, from a generator of
// (seconds since its start).
template <typename F> void addAt(std::vector<float>& out, double at, double length, F sample)
{
    const auto first = static_cast<size_t>(std::max(0.0, at * kRate));
    const auto count = static_cast<size_t>(length * kRate);
    // Samples are asked for once each and in order, which the noise and high-pass generators
    // depend on. A burst that runs past the end of the mix is cut there.
    for (size_t i = 0; i < count && first + i < out.size(); ++i)
        out[first + i] += sample(static_cast<double>(i) / kRate);
}

} // namespace

std::vector<int16_t> clickTrack(float bpm, float seconds, double start)
{
    std::vector<float> mono(static_cast<size_t>(seconds * kRate), 0.0f);
    const double period = 60.0 / bpm;
    // Each click time is computed from k, not by adding periods, so rounding does not build up: at
    // 120 BPM from 0.5 s, click 3 falls at 2.0 s.
    for (int k = 0; start + k * period < seconds; ++k) {
        const bool accent = k % 4 == 0;
        addAt(mono, start + k * period, 0.08, [&](double t) {
            const double click = std::sin(kTwoPi * 1500.0 * t) * std::exp(-t * 200.0);
            const double thump = accent ? 1.5 * std::sin(kTwoPi * 70.0 * t) * std::exp(-t * 30.0) : 0.0;
            return static_cast<float>((accent ? 1.0 : 0.5) * click + thump);
        });
    }
    return toPcm(mono);
}

std::vector<int16_t> musicTrack(const TrackSpec& spec)
{
    std::vector<float> mono(static_cast<size_t>(spec.seconds * kRate), 0.0f);
    // Snare, hats and the final noise share this one sequence, so an extra draw anywhere changes
    // all the noise after it.
    std::mt19937 random(static_cast<unsigned>(spec.bpm * 100) + static_cast<unsigned>(spec.tonic));
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    const double beat = 60.0 / spec.bpm;
    const double sixteenth = beat / 4.0;
    // Chord roots in semitones above the tonic: I V vi IV, or i VI III VII.
    const int majorRoots[4] = { 0, 7, 9, 5 };
    const int minorRoots[4] = { 0, 8, 3, 10 };
    // Only vi in the major progression and i in the minor one take a minor third.
    const bool majorThird[2][4] = { { true, true, false, true }, { false, true, true, true } };
    const int kickSteps4[] = { 0, 4, 8, 12 };
    const int kickStepsBroken[] = { 0, 6, 10 };
    const int kickStepsTwoStep[] = { 0, 10 };
    for (int bar = 0; spec.start + bar * 4 * beat < spec.seconds; ++bar) {
        const bool intro = bar < spec.introBars;
        const double barStart = spec.start + bar * 4 * beat;
        const int chord = bar % 4;
        const int root = spec.tonic + (spec.minor ? minorRoots[chord] : majorRoots[chord]);
        const bool third = majorThird[spec.minor ? 1 : 0][chord];
        // Kick: a falling sine, the bar's first one a little harder.
        auto kick = [&](double at, double level) {
            addAt(mono, at, 0.25, [=](double t) {
                // The phase is the integral of 50 + 70 exp(-25 t) Hz, a pitch falling from 120
                // towards 50 Hz. Putting the changing frequency straight into sin(2 pi f t) would
                // give a different sweep.
                const double phase = kTwoPi * (50.0 * t + 70.0 * (1.0 - std::exp(-t * 25.0)) / 25.0);
                return static_cast<float>(level * std::sin(phase) * std::exp(-t * 12.0));
            });
        };
        // The empty branch keeps intro bars free of kicks; twoStep wins when brokenBeat is set
        // too.
        if (intro) {
        } else if (spec.twoStep) {
            for (int s : kickStepsTwoStep)
                kick(barStart + s * sixteenth, s == 0 ? 1.0 : 0.8);
        } else if (spec.brokenBeat) {
            for (int s : kickStepsBroken)
                kick(barStart + s * sixteenth, s == 0 ? 1.0 : 0.8);
        } else {
            for (int s : kickSteps4)
                kick(barStart + s * sixteenth, s == 0 ? 1.0 : 0.85);
        }
        for (int s : { 4, 12 }) {
            if (intro)
                break;
            addAt(mono, barStart + s * sixteenth, 0.15, [&](double t) {
                return static_cast<float>(
                    (0.35 * white(random) + 0.2 * std::sin(kTwoPi * 190.0 * t)) * std::exp(-t * 30.0));
            });
        }
        // Hats fall on steps 2, 6, 10 and 14, halfway between the beats.
        for (int s = 2; s < 16 && !intro; s += 4) {
            float last = 0.0f;
            addAt(mono, barStart + s * sixteenth, 0.04, [&](double t) {
                const float n = white(random);
                const float high = n - last; // a crude high-pass
                last = n;
                return static_cast<float>(0.12 * high * std::exp(-t * 120.0));
            });
        }
        // Bass: the chord root in eighth notes.
        const double bassHz = noteHz(36 + ((root % 12) + 12) % 12);
        for (int e = 0; e < 8 && !intro && !spec.offbeatBass; ++e) {
            addAt(mono, barStart + e * 2 * sixteenth, 2 * sixteenth * 0.9, [&](double t) {
                return static_cast<float>(
                    0.3 * std::sin(kTwoPi * bassHz * t) * std::min(1.0, t * 200.0) * std::exp(-t * 4.0));
            });
        }
        // A held note, louder in the low band than the kick before it.
        const double held = 2 * sixteenth * 0.9;
        for (int s = 3; s < 16 && !intro && spec.offbeatBass; s += 4) {
            addAt(mono, barStart + s * sixteenth, held, [&](double t) {
                // Fades in over 2.5 ms and out over the last 5 ms, since this note does not decay
                // and would click at its ends.
                const double fade = std::min({ 1.0, t * 400.0, (held - t) * 200.0 });
                return static_cast<float>(1.4 * std::sin(kTwoPi * bassHz * t) * fade);
            });
        }
        // Chord: a triad around middle C for the whole bar, with two partials.
        const int base = 60 + ((root % 12) + 12) % 12 - (((root % 12) + 12) % 12 > 6 ? 12 : 0);
        for (int interval : { 0, third ? 4 : 3, 7 }) {
            const double hz = noteHz(base + interval);
            addAt(mono, barStart, 4 * beat, [&](double t) {
                return static_cast<float>(
                    0.07 * (std::sin(kTwoPi * hz * t) + 0.4 * std::sin(kTwoPi * 2 * hz * t)) * std::min(1.0, t * 50.0));
            });
        }
    }
    if (spec.noise) {
        // The level is measured before any noise goes in, so it is that of the music alone.
        double sum = 0.0;
        for (float v : mono)
            sum += static_cast<double>(v) * v;
        const auto rms = static_cast<float>(std::sqrt(sum / static_cast<double>(mono.size())));
        const float level = 0.1f * rms * std::sqrt(3.0f); // uniform noise of RMS 0.1 x the music's
        for (float& v : mono)
            v += level * white(random);
    }
    return toPcm(mono);
}

bool writeWave(const std::string& path, const std::vector<int16_t>& interleaved)
{
    zo::kesk::WaveFile file;
    if (!file.Create(zo::vekit::String(path), 2, false))
        return false;
    const bool written = file.WriteFrames(interleaved.data(), static_cast<int64_t>(interleaved.size() / 2));
    file.WriteHeader();
    return written;
}

} // namespace testing_tracks
