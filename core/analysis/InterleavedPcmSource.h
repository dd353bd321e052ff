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

    AudioFileDecoder& Decoder() { return m_decoder; }
    // See AudioFileDecoder::SetStopFlag.
    void SetStopFlag(const std::atomic<bool>* stop) { m_decoder.SetStopFlag(stop); }

    // After Read has come to the end: whether more of the length the file's
    // header states is missing than the larger of kShortfallSeconds and
    // kShortfallShare of it (a file cut short on disk, a read error). Stated
    // lengths are exact but for encoder padding (tens of milliseconds), and
    // a few damaged frames the decoder skips cost little more; a file cut
    // short lacks far more. Never for a file that states no length.
    bool EndedShort() const;

    static constexpr double kShortfallSeconds = 1.0;
    static constexpr double kShortfallShare = 0.02;

private:
    AudioFileDecoder m_decoder;
    bool m_open = false;
    int64_t m_statedFrames = -1; // at 44100 Hz
    int64_t m_deliveredFrames = 0;
    std::vector<int16_t> m_left, m_right;
};

} // namespace zo::kesk
