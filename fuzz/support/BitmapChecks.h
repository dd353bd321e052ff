#pragma once

#include <cstddef>

#include "fuzz/support/FuzzCheck.h"

namespace turnova_fuzz {

// What every decoded image must hold: power-of-two storage within the side
// limit, the picture inside it at the top left, four bytes a pixel. A
// template so that this folder needs no link to the graphics library.
template <typename Bitmap> void checkDecodedStorage(const Bitmap& bitmap, int maxSide)
{
    const auto isPowerOfTwo = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
    check(isPowerOfTwo(bitmap.width) && isPowerOfTwo(bitmap.height), "storage sides are powers of two");
    check(bitmap.width <= maxSide && bitmap.height <= maxSide, "storage within the side limit");
    check(bitmap.contentWidth > 0 && bitmap.contentWidth <= bitmap.width && bitmap.contentHeight > 0
            && bitmap.contentHeight <= bitmap.height,
        "the image fits its storage");
    check(bitmap.pixels.size() == static_cast<std::size_t>(bitmap.width) * bitmap.height * 4, "storage is RGBA");
}

} // namespace turnova_fuzz
