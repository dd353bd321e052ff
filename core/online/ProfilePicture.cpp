/*
 * Turns downloaded picture bytes into a masked PNG file. The bytes are decoded, optionally
 * cropped, masked and written to a temporary file, which is then renamed over the target.
 */
#include "core/online/ProfilePicture.h"

#include <cstdio>

#include "vekit/base/Logger.h"
#include "vekit/graphics/EllipseMask.h"
#include "vekit/graphics/JpegDecoder.h"
#include "vekit/graphics/PngDecoder.h"
#include "vekit/graphics/PngWriter.h"

using namespace zo::vekit::graphics;

namespace zo::kesk {

bool ProfilePicture::writeRound(const void* bytes, size_t length, const zo::vekit::String& path, bool square)
{
    if (bytes == nullptr || length == 0) {
        return false;
    }
    RgbaBitmap image;
    const PngDecoder::Result png = PngDecoder::decodeBytes(bytes, length, kMaxSide, image);
    // JPEG is tried only when the bytes are not PNG at all; other PNG results go on to the empty
    // check below.
    if (png == PngDecoder::Result::kNotPng && !JpegDecoder::decodeBytes(bytes, length, kMaxSide, image)) {
        zo::logger::Logger::instance().logf("Profile picture: not an image (%zu bytes)\n", length);
        return false;
    }
    if (image.isEmpty()) {
        return false;
    }
    // Cropping comes before masking, because the mask follows the bitmap's sides.
    if (square && image.contentWidth != image.contentHeight) {
        image = EllipseMask::cropToCenteredSquare(image);
    }
    EllipseMask::clearOutsideEllipse(image);
    const std::vector<uint8_t> rows = EllipseMask::straightContent(image);
    const std::string target = path.toStdString();
    // Kept beside the target so that the rename stays on one file system and readers see either
    // the old or the new picture.
    const std::string temporary = target + ".part";
    if (!PngWriter::writeRgba(temporary, rows.data(), image.contentWidth, image.contentHeight,
            static_cast<long>(image.contentWidth) * 4)) {
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        zo::logger::Logger::instance().logf("Profile picture: cannot replace %s\n", target.c_str());
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace zo::kesk
