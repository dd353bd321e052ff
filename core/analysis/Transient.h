#pragma once

#include <vector>

namespace daz::dsp {

// One onset of a track. The order and widths of the first three fields are
// those of the transient archive.
struct Transient {
    double position = 0.0; // seconds from the start of the track
    float strength = 0.0f; // onset peak / largest peak of the track, in (0, 1]
    float lowRise = 0.0f; // rise of the low-band envelope across the onset, >= 0
    // Fall of the low-band envelope from its peak just after the onset to a
    // tenth of a second later, >= 0: a kick's thump dies out, a bass note
    // holds. Only the analysis knows it; the archive does not keep it (0
    // when read back).
    float lowFall = 0.0f;
    // Rise of the top band (3.4-11 kHz) across the attack, >= 0: a drum's
    // click reaches it, a bass note's attack hardly does. Not archived either.
    float highRise = 0.0f;
};

// Sorts by position (not stable) and drops every entry whose position equals
// that of the entry kept before it.
void sortTransients(std::vector<Transient>& transients);

} // namespace daz::dsp
