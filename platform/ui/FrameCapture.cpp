/*
 * Reads the framebuffer's pixels into memory and can store them as a PNG. Both paths share
 * readRgba(), which needs a current GL context.
 */
#include "platform/ui/FrameCapture.h"

#include <GLES2/gl2.h>

#include <cstring>

#include "vekit/graphics/PngWriter.h"

namespace zo::platform::ui {

std::vector<uint8_t> FrameCapture::readRgba(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return {};
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> bottomUp(rowBytes * static_cast<size_t>(height));
    // Rows are packed without padding, matching rowBytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> topDown(bottomUp.size());
    for (int row = 0; row < height; ++row) {
        // GL delivers the bottom row first: with a height of 3, row 0 is copied from row 2.
        std::memcpy(topDown.data() + static_cast<size_t>(row) * rowBytes,
            bottomUp.data() + static_cast<size_t>(height - 1 - row) * rowBytes, rowBytes);
    }
    return topDown;
}

bool FrameCapture::writePng(const std::string& path, int width, int height)
{
    const std::vector<uint8_t> pixels = readRgba(width, height);
    if (pixels.empty()) {
        // The writer is called even without pixels, so the result comes from it either way.
        return zo::vekit::graphics::PngWriter::writeRgba(path, nullptr, width, height, 0);
    }
    return zo::vekit::graphics::PngWriter::writeRgba(path, pixels.data(), width, height, static_cast<long>(width) * 4);
}

} // namespace zo::platform::ui
