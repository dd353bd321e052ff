/*
 * Sizes a bitmap's zeroed RGBA storage, leaving the content size at 0 until someone sets it.
 */
#include "vekit/graphics/RgbaBitmap.h"

#include <limits>

namespace zo::vekit::graphics {

bool RgbaBitmap::allocate(int storageWidth, int storageHeight)
{
    pixels.clear();
    width = height = contentWidth = contentHeight = 0;
    if (storageWidth <= 0 || storageHeight <= 0) {
        return false;
    }
    const size_t w = static_cast<size_t>(storageWidth);
    const size_t h = static_cast<size_t>(storageHeight);
    // Dividing keeps the test itself from overflowing; h is above zero here.
    if (w > std::numeric_limits<size_t>::max() / 4 / h) {
        return false;
    }
    pixels.assign(w * 4 * h, 0);
    width = storageWidth;
    height = storageHeight;
    return true;
}

} // namespace zo::vekit::graphics
