#pragma once

#include <cstdint>

namespace zo::kesk {

// An opened audio file of the decoder module, behind AudioFileDecoder: the
// same calls, documented there. Not for the audio thread.
class FileDecoding {
public:
    static constexpr int kOutputRate = 44100;
    // Source sample rates opened (Hz); files claiming others are refused.
    static constexpr int kMinSourceRate = 8000;
    static constexpr int kMaxSourceRate = 384000;

    virtual ~FileDecoding() = default;

    virtual bool SetOutputFormat() = 0;
    virtual int SourceSampleRate() const = 0;
    virtual int SourceChannels() const = 0;
    virtual int64_t SourceFrames() = 0;
    virtual int64_t StatedFrames() const = 0;
    virtual int64_t Read(int16_t* left, int16_t* right, int64_t frames) = 0;
};

} // namespace zo::kesk
