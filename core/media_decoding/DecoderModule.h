#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/media_decoding/FileDecoding.h"
#include "core/media_decoding/Mp3StreamDecoding.h"

namespace zo::kesk {

// The decoder module: a shared library holding every call into FFmpeg and
// the other decoding libraries, which a program opens when it first decodes,
// so that a process that decodes nothing never loads them. Its one exported
// function, kDecoderModuleEntry (a DecoderModuleEntry), hands out the
// factories below.
struct DecoderModule {
    // The file at path opened for decoding; null for a missing, unreadable
    // or corrupt file, one without audio or one at a refused rate. With
    // trimEncoderDelay off, the encoder's leading delay is decoded. Once
    // stop (when given; the caller's, outliving the decoding) is set, the
    // opening and every later call end at their next read of the file, as
    // at the end of the data: a huge or slow file never holds its caller.
    std::unique_ptr<FileDecoding> (*openFile)(
        const std::string& path, bool trimEncoderDelay, const std::atomic<bool>* stop);
    // A decoder waiting for its first bytes; null when it cannot be made (logged).
    std::unique_ptr<Mp3StreamDecoding> (*makeMp3StreamDecoder)();
    // Hands the bytes of the file's audio packets (its first audio stream,
    // as stored: tags, headers and container framing left out) to consume,
    // in order, from the open file fd (read from its start, never closed).
    // True when the stream was read to its end; false for a file FFmpeg
    // cannot read or a consume that answered false (stop).
    bool (*readAudioPackets)(int fd, const std::function<bool(const uint8_t* bytes, std::size_t size)>& consume);
    // How the packets readAudioPackets hands out are played, as text: the
    // codec, the rate and the channel count the file states (its tags and
    // the codec's setup data left out). Empty where the file cannot be read
    // as audio.
    std::string (*describeAudioFormat)(int fd);
};

// Where the module's log lines go (each ends with its newline): the program's logger.
using DecoderModuleLog = void (*)(const std::string& line);
using DecoderModuleEntry = const DecoderModule* (*)(DecoderModuleLog log);

// Found through the program's run path (the build tree's lib folder).
inline constexpr const char* kDecoderModuleFile = "libcore_media_decoders.so";
inline constexpr const char* kDecoderModuleEntry = "turnova_decoder_module";

} // namespace zo::kesk
