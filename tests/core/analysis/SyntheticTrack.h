#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_tracks {

// Generated test audio: interleaved stereo 16-bit frames at 44100 Hz.
struct TrackSpec {
    float bpm = 120.0f;
    float seconds = 60.0f;
    double start = 0.5; // seconds of silence before the first downbeat
    int tonic = 0; // pitch class of the key, C = 0
    bool minor = false;
    bool brokenBeat = false; // kick and snare off the four-on-the-floor grid
    bool noise = false; // white noise 20 dB below the music
    bool twoStep = false; // kick on 1 and the and of 3, snare on 2 and 4, no other kicks
    int introBars = 0; // bars of chords alone before the drums and bass come in
    bool offbeatBass = false; // a loud bass note three sixteenths after every kick
};

// Clicks on every beat, every fourth one louder with a low thump.
std::vector<int16_t> clickTrack(float bpm, float seconds, double start);
// Kick, snare, hats, a bass line and a chord progression in the key.
std::vector<int16_t> musicTrack(const TrackSpec& spec);
// Writes a 16-bit stereo WAV file; false when it cannot be written.
bool writeWave(const std::string& path, const std::vector<int16_t>& interleaved);

} // namespace testing_tracks
