#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zo::kesk {

// Reads the packets of a file's first audio stream through FFmpeg's
// demuxer, from an open descriptor (so that the file was opened as its
// caller chose, not through a link), without decoding them: what tells a
// song's audio apart from its tags.
class AudioPacketReader {
public:
    // As DecoderModule::readAudioPackets.
    static bool read(int fd, const std::function<bool(const uint8_t* bytes, std::size_t size)>& consume);
    // As DecoderModule::describeAudioFormat.
    static std::string describeFormat(int fd);
};

} // namespace zo::kesk
