#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace zo::kesk {

// The SHA-256 of a song file's audio packets as stored (its audio digest):
// what confirms that a file found at a new path holds the audio a track was
// made from, where the content key (size and ends) only suggests it, and
// what tells a file whose tags alone changed (same digest) from one with
// other audio. All zero: not known (never read, or read by an older
// version, which kept the digest of the whole file).
//
// The packets alone do not tell how to play them: a WAV's header states the
// rate, the channels and the sample size of the same bytes. format, a hash
// of what the file states of them, is kept beside the packets' digest
// rather than in it, so that the digests libraries already hold stay valid;
// 0 where it was not read (a digest of an older version: it is read again
// in the background).
struct FileDigest {
    std::array<uint8_t, 32> bytes {};
    uint64_t format = 0;

    bool isKnown() const
    {
        return std::any_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte != 0; });
    }
    // The same packets, played the same way where both formats are known.
    bool holdsSameAudio(const FileDigest& other) const
    {
        return bytes == other.bytes && (format == 0 || other.format == 0 || format == other.format);
    }
    bool operator==(const FileDigest&) const = default;
};

} // namespace zo::kesk
