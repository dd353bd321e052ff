#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/media_decoding/Mp3StreamDecoding.h"

namespace zo::kesk {

// Decodes an MP3 byte stream through mpg123 as it arrives, in pieces of any
// size, to 44100 Hz stereo signed 16-bit interleaved frames (4 bytes a
// frame). ID3 tags and bytes that are not MP3 are skipped; other rates are
// resampled, mono is doubled. Used by one thread at a time.
class Mpg123StreamDecoder final : public Mp3StreamDecoding {
public:
    // See DecoderModule::makeMp3StreamDecoder.
    static std::unique_ptr<Mp3StreamDecoding> make();

    ~Mpg123StreamDecoder() override;
    Mpg123StreamDecoder(const Mpg123StreamDecoder&) = delete;
    Mpg123StreamDecoder& operator=(const Mpg123StreamDecoder&) = delete;

    bool feed(const uint8_t* bytes, std::size_t size) override;
    int64_t decode(int16_t* destination, int64_t maxFrames) override;
    int64_t flush(int16_t* destination, int64_t maxFrames) override;

private:
    struct Handle;
    explicit Mpg123StreamDecoder(std::unique_ptr<Handle> handle);
    int64_t decodeNative(unsigned char* destination, std::size_t bytes);
    bool prepareResampler();
    std::unique_ptr<Handle> m_handle;
};

} // namespace zo::kesk
