#pragma once

#include <cstdint>
#include <string>

namespace zo::vekit::graphics {

// Writes 8-bit RGBA pixels as a PNG file.
class PngWriter {
public:
    // rows: height rows of width pixels, rowBytes apart, the first row at the
    // top of the picture unless bottomUp is set (as glReadPixels delivers
    // them), in which case the last row is written first. False plus a log
    // line on failure.
    static bool writeRgba(
        const std::string& path, const uint8_t* rows, int width, int height, long rowBytes, bool bottomUp = false);
};

} // namespace zo::vekit::graphics
