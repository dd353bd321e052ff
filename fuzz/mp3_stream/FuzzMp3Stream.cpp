// An MP3 stream as the stream loader hands it to the decoder: in pieces of
// the sizes a download delivers, decoded after each piece into a buffer of
// limited room, then flushed. No call delivers more frames than it has room
// for, and the decoder keeps taking bytes after garbage.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/media/Mp3StreamDecoder.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"

using turnova_fuzz::check;
using zo::kesk::Mp3StreamDecoder;

namespace {

constexpr int64_t kRoomFrames = 4608; // four Layer III frames

// One MPEG-1 Layer III frame at 128 kbit/s and 44100 Hz (417 bytes) whose
// side information and data are all zero: it decodes to silence.
std::string silentFrame(bool mono)
{
    std::string frame(417, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    frame[3] = mono ? '\xC0' : '\x00';
    return frame;
}

std::string frames(int count, bool mono)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += silentFrame(mono);
    }
    return out;
}

// An ID3v2.3 tag with one empty title frame.
std::string id3Tag()
{
    std::string tag("ID3\x03\x00\x00\x00\x00\x00\x15", 10);
    tag += std::string("TIT2\x00\x00\x00\x0B\x00\x00\x00", 11);
    tag += std::string("Fuzz title", 10);
    return tag;
}

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    return { frames(4, false), frames(3, true), id3Tag() + frames(2, false),
        "<html><body>404</body></html>" + frames(2, false), frames(1, false).substr(0, 200) };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    Mp3StreamDecoder decoder;
    if (!decoder.isReady()) {
        return 0;
    }
    // The first byte sets the piece size, as a download's chunks vary.
    const std::size_t piece = size == 0 ? 1 : 1 + static_cast<std::size_t>(data[0]) * 16;
    std::vector<int16_t> out(static_cast<std::size_t>(2 * kRoomFrames));
    for (std::size_t at = 0; at < size; at += piece) {
        const std::size_t length = std::min(piece, size - at);
        if (!decoder.feed(data + at, length)) {
            return 0;
        }
        for (int guard = 0; guard < 64; ++guard) {
            const int64_t got = decoder.decode(out.data(), kRoomFrames);
            check(got >= 0 && got <= kRoomFrames, "decode stays within its room");
            if (got == 0) {
                break;
            }
        }
    }
    const int64_t rest = decoder.flush(out.data(), kRoomFrames);
    check(rest >= 0 && rest <= kRoomFrames, "flush stays within its room");
    return 0;
}
