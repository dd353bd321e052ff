#pragma once

#include <string>
#include <vector>

// Decodes any audio file the system reads to 44100 Hz mono floats in 16-bit
// scale: half the left plus half the right sample, as the plot streamer
// feeds its reducer. False with a message on standard error when it cannot.
bool readAudioAsMono(const std::string& path, std::vector<float>& samples);
