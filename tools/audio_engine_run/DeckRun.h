#pragma once

#include <string>

// The deck mode of turnova-audio-engine-run: one track on a deck player,
// rendered on the offline driver into a WAV file.
struct DeckRunOptions {
    std::string in;
    std::string out;
    float trackBpm = 0.0f; // 0 = the track counts as unanalysed (120 BPM)
    long long firstBeat = 0; // samples at 44100 Hz: the track's first downbeat
    float masterBpm = 120.0f;
    double fromSeconds = 0.0; // deck position when play is pressed
    double seconds = 0.0; // output length; 0 = until the track ends
    bool sync = false;
    bool keylock = false;
    float gainDb = 0.0f; // the track's level on the deck relative to the file
};

// Loads the track (a WAV file, or any format the decoder reads, decoded
// first) onto deck A at the deck's starting gain and fader with the given analysis, presses play on the
// first master beat after 0.1 s, runs DeckPlayer::Service every 16 ms of
// rendered audio and writes the engine's output. Prints the start tick and
// sample and the master's beat length. 0 on success, 1 on failure (printed).
int runDeck(const DeckRunOptions& options);
