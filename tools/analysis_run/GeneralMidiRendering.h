#pragma once

#include <string>
#include <vector>

#include "EvaluationTracks.h"

namespace evaluation_set {

// The General-MIDI sound font fluidsynth renders with.
constexpr const char* kSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

// Whether fluidsynth and the sound font are installed.
bool generalMidiAvailable();
// Writes the score as a standard MIDI file at the track's tempo (drums on
// the percussion channel, bass and electric piano) and renders it through
// fluidsynth to a 44100 Hz stereo WAV file; false when either step fails.
bool renderGeneralMidi(
    const Track& track, const std::vector<Note>& notes, const std::string& midiPath, const std::string& wavePath);

} // namespace evaluation_set
