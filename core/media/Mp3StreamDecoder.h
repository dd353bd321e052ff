#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zo::kesk {

class Mp3StreamDecoding;

// Decodes an MP3 byte stream as it arrives, in pieces of any size, to
// 44100 Hz stereo signed 16-bit interleaved frames (4 bytes a frame). ID3
// tags and bytes that are not MP3 are skipped; other rates are resampled,
// mono is doubled. The decoding itself is in the decoder module, opened by
// the first decoder made. Used by one thread at a time.
class Mp3StreamDecoder {
public:
    static constexpr int kOutputRate = 44100;

    Mp3StreamDecoder();
    ~Mp3StreamDecoder();
    Mp3StreamDecoder(const Mp3StreamDecoder&) = delete;
    Mp3StreamDecoder& operator=(const Mp3StreamDecoder&) = delete;

    // False when the decoder could not be made, or the decoder module not
    // loaded (logged).
    bool isReady() const;
    // Hands the next bytes of the stream over; false on a decoder failure.
    bool feed(const uint8_t* bytes, std::size_t size);
    // Decodes what the bytes fed so far hold, up to maxFrames frames into
    // destination (room for 2 * maxFrames samples); the frames delivered, 0
    // when more bytes are needed.
    int64_t decode(int16_t* destination, int64_t maxFrames);
    // At the end of the stream: the frames the resampler still holds.
    int64_t flush(int16_t* destination, int64_t maxFrames);

private:
    std::unique_ptr<Mp3StreamDecoding> m_decoder;
};

} // namespace zo::kesk
