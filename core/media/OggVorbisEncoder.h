#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace zo::kesk {

// Writes an Ogg Vorbis file (variable bit rate) from 16-bit interleaved
// stereo frames. One encoder writes one file: Open writes the headers on
// their own pages, Write encodes frames, Finish declares the end of the
// stream and writes the last pages. A set cancel flag stops the work between
// packets; the caller then removes the file.
class OggVorbisEncoder {
public:
    OggVorbisEncoder();
    ~OggVorbisEncoder();
    OggVorbisEncoder(const OggVorbisEncoder&) = delete;
    OggVorbisEncoder& operator=(const OggVorbisEncoder&) = delete;

    // Two channels at sampleRate, quality -0.1..1.0, one comment tag, the Ogg
    // stream's serial number. False (nothing written) when the encoder
    // cannot be set up or the file cannot be created.
    bool Open(const std::string& path, int32_t sampleRate, float quality, const std::string& tagName,
        const std::string& tagValue, int32_t serial);
    // At most kMaxFrames frames per call; false when cancelled or a page
    // could not be written (a full disk), after which nothing more is
    // written.
    bool Write(const int16_t* interleaved, int32_t frames, const std::atomic<bool>* cancel);
    // End of stream; true once its last page is written.
    bool Finish(const std::atomic<bool>* cancel);
    // Closes the file (also done by the destructor); false when a page could
    // not be written or the close failed, so the file is not whole.
    bool Close();

    static constexpr int32_t kMaxFrames = 1024;

private:
    // Analyses every ready block and writes the pages that come out; true
    // once the end-of-stream page is written.
    bool Drain(const std::atomic<bool>* cancel);

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace zo::kesk
