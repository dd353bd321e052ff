#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/media/AudioFileDecoder.h"

namespace zo::kesk {

// An audio file decoded to the song loaders' frame format: 44100 Hz,
// interleaved stereo, 16-bit (a mono file gives equal channels).
class InterleavedPcmSource {
public:
    // trimEncoderDelay: see AudioFileDecoder::Open. Logs nothing. Open is
    // OpenFile then SetOutputFormat, for callers that tell the two apart.
    bool Open(const std::string& path, bool trimEncoderDelay = true);
    bool OpenFile(const std::string& path, bool trimEncoderDelay = true);
    bool SetOutputFormat();
    void Close();
    bool IsOpen() const { return m_open; }
    // Frames delivered into destination (2 per frame), 0 at the end or on an error.
    int64_t Read(int16_t* destination, int64_t frames);

    AudioFileDecoder& decoder() { return m_decoder; }

private:
    AudioFileDecoder m_decoder;
    bool m_open = false;
    std::vector<int16_t> m_left, m_right;
};

} // namespace zo::kesk
