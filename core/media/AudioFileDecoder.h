#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace zo::kesk {

class FileDecoding;

// Decodes an audio file of any format the system can read (FLAC, MP3, AAC,
// ...) to 44100 Hz signed 16-bit audio in two separate channel arrays (a mono
// file gives the same samples on both): through FFmpeg, and an Ogg Vorbis
// file whose headers FFmpeg refuses through libvorbisfile, both in the
// decoder module, opened on the first Open. Not for the audio thread.
class AudioFileDecoder {
public:
    static constexpr int kOutputRate = 44100;
    // Source sample rates opened (Hz); files claiming others are refused.
    static constexpr int kMinSourceRate = 8000;
    static constexpr int kMaxSourceRate = 384000;

    AudioFileDecoder();
    ~AudioFileDecoder();
    AudioFileDecoder(const AudioFileDecoder&) = delete;
    AudioFileDecoder& operator=(const AudioFileDecoder&) = delete;

    // Opens the file and its first audio stream; false for a missing,
    // unreadable or corrupt file, or one without audio, and when the decoder
    // module cannot be loaded (logged once). With trimEncoderDelay off, the
    // encoder's leading delay (an MP3's priming frames named in its LAME
    // header) is decoded rather than dropped.
    bool Open(const std::string& path, bool trimEncoderDelay = true);
    // A flag (the caller's, outliving the decoder) that, once set, ends the
    // opening and decoding of files opened from now on at their next read,
    // as at the end of the data; a quit need not wait for a huge file.
    void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }
    // Prepares the conversion to 44100 Hz 16-bit stereo; false when it cannot be set up.
    bool SetOutputFormat();
    void Close();

    // The file's own rate and channel count.
    int SourceSampleRate() const;
    int SourceChannels() const;
    // Frames at the file's own rate: from the stream's duration, else counted
    // by decoding the whole file once. -1 when neither is possible.
    int64_t SourceFrames();
    // Frames at the file's own rate as its header states them, without
    // decoding; -1 when it states none, or when the length is only a guess
    // from the file's size and bit rate (an MP3 without a frame-count
    // header), which may be off by much either way.
    int64_t StatedFrames() const;
    // Decodes up to frames frames at 44100 Hz into the two arrays; the number
    // delivered, 0 at the end, -1 on a decoding error.
    int64_t Read(int16_t* left, int16_t* right, int64_t frames);

private:
    std::unique_ptr<FileDecoding> m_file;
    const std::atomic<bool>* m_stop = nullptr;
};

} // namespace zo::kesk
