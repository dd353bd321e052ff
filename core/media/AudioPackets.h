#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zo::kesk {

// The bytes of the audio packets of the song file open at fd, as stored
// (its tags, headers and container framing left out), handed to consume in
// order, through the decoder module. True when they were read to the end;
// false for a file that cannot be read as audio, a missing decoder module or
// a consume that answered false. Blocks on the disk: not for the main or
// the audio thread.
bool readAudioPackets(int fd, const std::function<bool(const uint8_t* bytes, std::size_t size)>& consume);

// How those packets are played (codec, rate, channels) as the file at fd
// states it; empty where it cannot be read as audio. Blocks on the disk.
std::string readAudioFormat(int fd);

} // namespace zo::kesk
