#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/analysis_arrangements/EvaluationTracks.h"

namespace evaluation_set {

// A General-MIDI sound font fluidsynth renders with, named by its file (not
// by the distribution's default-GM link, which follows whichever font
// package is installed).
struct SoundFont {
    const char* name; // short name in track names
    const char* path;
    bool required; // installed with the project's dependencies
};

inline constexpr SoundFont kSoundFonts[] = {
    { "timgm6mb", "/usr/share/sounds/sf2/TimGM6mb.sf2", true },
    { "fluidr3", "/usr/share/sounds/sf2/FluidR3_GM.sf2", false },
};

// Whether fluidsynth is installed, and whether a sound font's file is readable.
bool fluidsynthAvailable();
bool soundFontAvailable(const SoundFont& font);
const SoundFont* soundFontNamed(const std::string& name);
// Writes the score as a standard MIDI file at the track's tempo (drums on
// the percussion channel, bass, electric piano or with slowPad a warm pad,
// piano stabs and a square lead), renders
// it through fluidsynth with the font to raw 44100 Hz stereo 16-bit frames
// at rawPath and returns them, or nothing when either step fails.
std::vector<int16_t> renderGeneralMidi(const Track& track, const std::vector<Note>& notes, const SoundFont& font,
    const std::string& midiPath, const std::string& rawPath);

} // namespace evaluation_set
