#pragma once

#include <cstddef>

#include "vekit/base/String.h"

namespace zo::kesk {

// The users' profile pictures as the account panels show them: decoded
// (PNG or JPEG), masked round and written as PNG.
class ProfilePicture {
public:
    // Largest side accepted; a picture declaring more is refused before decoding.
    static constexpr int kMaxSide = 4096;

    // Writes bytes as a round picture to path, replacing the file at once.
    // With square set a non-square picture is first cropped to its centred
    // square (a circle); otherwise it becomes an ellipse. False, with the file
    // left as it was, when the bytes are no image or the file cannot be written.
    static bool writeRound(const void* bytes, size_t length, const zo::vekit::String& path, bool square);
};

} // namespace zo::kesk
