#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zo::platform::ui {

// Reads the bound framebuffer back with glReadPixels.
class FrameCapture {
public:
    // width x height RGBA pixels from the lower-left corner, rows flipped so
    // that the top row of the picture comes first. Empty for a non-positive size.
    static std::vector<uint8_t> readRgba(int width, int height);

    // The same pixels written as a PNG file; false plus a log line on failure.
    static bool writePng(const std::string& path, int width, int height);
};

} // namespace zo::platform::ui
