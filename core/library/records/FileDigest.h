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
struct FileDigest {
    std::array<uint8_t, 32> bytes {};

    bool isKnown() const
    {
        return std::any_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte != 0; });
    }
    bool operator==(const FileDigest&) const = default;
};

} // namespace zo::kesk
