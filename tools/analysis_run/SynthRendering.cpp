/*
 * Turns notes into sound by adding each voice's formula, sample by sample, into one mono float
 * buffer, and writes WAV files from such a buffer or from finished 16-bit frames. Overlapping
 * notes simply sum, so the buffer may go beyond 1.0; it is scaled only when the float form of
 * writeWave turns it into 16-bit frames for the other form. The noise voices share one random
 * generator, so their samples depend on the seed and on the order of the notes.
 */
#include "SynthRendering.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "core/audio/stream/WaveFile.h"

namespace evaluation_set {

namespace synth {

constexpr double kRate = 44100.0;
constexpr double kTwoPi = 2.0 * M_PI;

// Equal temperament around key 69 at 440 Hz: key 81 gives 880 Hz, key 57 gives 220 Hz.
double noteHz(int midi)
{
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Calls sample with the seconds since the note's start, in rising order, which highNoise needs to
// form its differences. Positions before or after the buffer are skipped without a call, so a note
// cut off by the end draws no random numbers for the part that is lost.
template <typename F> void addAt(std::vector<float>& out, double at, double length, F sample)
{
    const auto first = static_cast<int64_t>(std::floor(at * kRate));
    const auto count = static_cast<int64_t>(length * kRate);
    for (int64_t i = 0; i < count; ++i) {
        const int64_t k = first + i;
        if (k >= 0 && k < static_cast<int64_t>(out.size()))
            out[static_cast<size_t>(k)] += sample(static_cast<double>(i) / kRate);
    }
}

} // namespace synth

std::vector<float> renderSynth(const std::vector<Note>& notes, double seconds, unsigned seed)
{
    using synth::addAt;
    using synth::kTwoPi;
    // The length in samples is rounded down, and seconds must not be negative because it becomes a
    // size.
    std::vector<float> mono(static_cast<size_t>(seconds * synth::kRate), 0.0f);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    // Noise through a first difference: the hiss of hats and claps.
    const auto highNoise = [&](double at, double length, double level, double decay) {
        // Starts again at 0 for every hit, so no hit depends on the previous one's last sample. A
        // difference of two values within -1..1 can reach 2, twice the range of the plain noise.
        float last = 0.0f;
        addAt(mono, at, length, [&](double t) {
            const float n = white(random);
            const float high = n - last;
            last = n;
            return static_cast<float>(level * high * std::exp(-t * decay));
        });
    };
    for (const Note& note : notes) {
        const double level = note.level;
        switch (note.voice) {
        case Voice::kKick:
            addAt(mono, note.at, 0.25, [=](double t) {
                // The phase is the integral of a falling frequency, 50 + 70 * exp(-25 t) Hz: the
                // kick starts at 120 Hz and sinks towards 50 Hz. Multiplying the momentary
                // frequency by t instead would bend the sweep.
                const double phase = kTwoPi * (50.0 * t + 70.0 * (1.0 - std::exp(-t * 25.0)) / 25.0);
                return static_cast<float>(level * std::sin(phase) * std::exp(-t * 12.0));
            });
            break;
        case Voice::kSnare:
            addAt(mono, note.at, 0.15, [&](double t) {
                return static_cast<float>(
                    level * (0.35 * white(random) + 0.2 * std::sin(kTwoPi * 190.0 * t)) * std::exp(-t * 30.0));
            });
            break;
        case Voice::kClap:
            // Three quick slaps, then the room.
            addAt(mono, note.at, 0.2, [&](double t) {
                // The time within the current 11 ms slap; three of them fill the first 33 ms. Each
                // fades to exp(-3.3), about 0.04, before the next starts at full level, and the
                // tail starts at full level again at 33 ms.
                const double slap = std::fmod(t, 0.011);
                const double envelope = t < 0.033 ? std::exp(-slap * 300.0) : std::exp(-(t - 0.033) * 25.0);
                return static_cast<float>(level * 0.3 * white(random) * envelope);
            });
            break;
        case Voice::kClosedHat:
            highNoise(note.at, 0.04, 0.12 * level, 120.0);
            break;
        case Voice::kOpenHat:
            highNoise(note.at, 0.2, 0.1 * level, 18.0);
            break;
        case Voice::kTom: {
            // A General-MIDI tom key tunes the drum by semitones from the low tom (45).
            const double tune = note.pitch > 0 ? std::pow(2.0, (note.pitch - 45) / 12.0) : 1.0;
            addAt(mono, note.at, 0.3, [=](double t) {
                // The same kind of sweep as the kick's, from 170 Hz down towards 110 Hz, with tune
                // scaling both ends: key 57 doubles them to 340 and 220 Hz.
                const double phase = kTwoPi * tune * (110.0 * t + 60.0 * (1.0 - std::exp(-t * 15.0)) / 15.0);
                return static_cast<float>(0.6 * level * std::sin(phase) * std::exp(-t * 9.0));
            });
            break;
        }
        case Voice::kCrash:
            highNoise(note.at, note.length, 0.15 * level, 2.5);
            break;
        case Voice::kLead: {
            // Odd harmonics: a soft square wave, plucked.
            const double hz = synth::noteHz(note.pitch);
            addAt(mono, note.at, note.length, [=](double t) {
                const double w = kTwoPi * hz * t;
                const double square = std::sin(w) + std::sin(3.0 * w) / 3.0 + std::sin(5.0 * w) / 5.0;
                // The gain rises from 0 to 1 over the first 3.3 ms, which avoids a click at the
                // start; the bass and pad ramps do the same over 5 and 20 ms.
                return static_cast<float>(0.12 * level * square * std::min(1.0, t * 300.0) * std::exp(-t * 3.0));
            });
            break;
        }
        case Voice::kBass: {
            const double hz = synth::noteHz(note.pitch);
            // Sounding for 90 % of the length leaves a gap between bass notes that follow each
            // other directly.
            addAt(mono, note.at, note.length * 0.9, [=](double t) {
                return static_cast<float>(
                    0.3 * level * std::sin(kTwoPi * hz * t) * std::min(1.0, t * 200.0) * std::exp(-t * 4.0));
            });
            break;
        }
        // Stabs and pads share one sound, a sine with its octave, which holds its level after the
        // ramp; only the note's length and level tell them apart.
        case Voice::kStab:
        case Voice::kPad: {
            const double hz = synth::noteHz(note.pitch);
            addAt(mono, note.at, note.length, [=](double t) {
                return static_cast<float>(0.07 * level
                    * (std::sin(kTwoPi * hz * t) + 0.4 * std::sin(kTwoPi * 2 * hz * t)) * std::min(1.0, t * 50.0));
            });
            break;
        }
        }
    }
    return mono;
}

bool writeWave(const std::string& path, const std::vector<int16_t>& interleaved)
{
    zo::kesk::WaveFile file;
    if (!file.Create(zo::vekit::String(path), 2, false))
        return false;
    // A frame is one left and one right value, hence half the size. The header is written after
    // the frames, also when writing them failed, and the result reports the frames alone.
    const bool written = file.WriteFrames(interleaved.data(), static_cast<int64_t>(interleaved.size() / 2));
    file.WriteHeader();
    return written;
}

bool writeWave(const std::string& path, const std::vector<float>& mono)
{
    // The tiny starting value keeps the division below defined for a silent or empty buffer.
    float peak = 1e-9f;
    for (float v : mono)
        peak = std::max(peak, std::fabs(v));
    // Quiet scores are raised as loud ones are lowered: with a peak of 2.0 the scale is 13106.8,
    // and the loudest sample becomes 26214, or 0.8 of full scale.
    const float scale = 0.8f * 32767.0f / peak;
    std::vector<int16_t> pcm(2 * mono.size());
    for (size_t i = 0; i < mono.size(); ++i)
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(std::lround(mono[i] * scale));
    return writeWave(path, pcm);
}

} // namespace evaluation_set
