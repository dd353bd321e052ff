#pragma once

#include <cstddef>
#include <cstdint>

namespace zo::kesk {

// An MP3 stream decoder of the decoder module, behind Mp3StreamDecoder: the
// same calls, documented there. Used by one thread at a time.
class Mp3StreamDecoding {
public:
    static constexpr int kOutputRate = 44100;

    virtual ~Mp3StreamDecoding() = default;

    virtual bool feed(const uint8_t* bytes, std::size_t size) = 0;
    virtual int64_t decode(int16_t* destination, int64_t maxFrames) = 0;
    virtual int64_t flush(int16_t* destination, int64_t maxFrames) = 0;
};

} // namespace zo::kesk
