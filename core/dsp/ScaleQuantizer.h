#pragma once

#include <cstdint>
#include <vector>

namespace zo::kesk {

// Maps a 0..1 control onto the notes of a musical scale above a base note.
// Scales: 0 major, 1 minor, 2 major pentatonic, 3 blues, 4 chromatic; any
// other scale has the octave step only. SetScale runs on the main thread;
// Quantize is safe on the audio thread.
class ScaleQuantizer {
public:
    ScaleQuantizer();

    void SetBaseNote(int32_t note) { baseNote = note; }
    void SetScale(int32_t scale);
    int32_t Quantize(float x) const;

    int32_t scale = 0;
    int32_t baseNote = 64;
    // Semitones above the base note, the octave included.
    std::vector<int32_t> steps;
};

} // namespace zo::kesk
