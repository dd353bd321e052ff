#pragma once

#include <string>
#include <vector>

// Reads the first audio of a RIFF/WAVE file (16-bit PCM or 32-bit float,
// any channel count) as mono floats in 16-bit scale: half the first plus
// half the second channel, as the plot streamer feeds its reducer. False
// with a message on standard error for anything else.
bool readWavAsMono(const std::string& path, std::vector<float>& samples, int& sampleRate);
