#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace zo::kesk {

// The SHA-256 of a song file's whole content: what confirms that a file
// found at a new path is the one a track was made from, where the content
// key (size and ends) only suggests it. All zero: not known (never read,
// or read by an older version).
struct FileDigest {
    std::array<uint8_t, 32> bytes {};

    bool isKnown() const
    {
        return std::any_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte != 0; });
    }
    bool operator==(const FileDigest&) const = default;
};

} // namespace zo::kesk
