#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace zo::kesk {

// Decodes an Ogg Vorbis file through libvorbisfile, at the file's own rate
// and channel count: the way in for streams whose header pages FFmpeg
// refuses (an identification header longer than its 30 bytes, for one).
// Not for the audio thread.
class VorbisFileDecoder {
public:
    VorbisFileDecoder();
    ~VorbisFileDecoder();
    VorbisFileDecoder(const VorbisFileDecoder&) = delete;
    VorbisFileDecoder& operator=(const VorbisFileDecoder&) = delete;

    // False for a file that is no Ogg Vorbis stream libvorbisfile can read.
    // Once stop (when given; the caller's, outliving the decoder) is set,
    // every read of the file finds its end.
    bool Open(const std::string& path, const std::atomic<bool>* stop = nullptr);
    int SampleRate() const;
    int Channels() const;
    // Frames in the file at its own rate; -1 when unknown.
    int64_t Frames();
    // Decodes up to frames frames; planes then points at one float array per
    // channel, valid until the next call. The number of frames, 0 at the end
    // (or where a chained stream changes its rate or channels), -1 on an
    // error.
    int64_t Read(float**& planes, int64_t frames);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace zo::kesk
