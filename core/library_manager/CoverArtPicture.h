#pragma once

#include <cstddef>

#include "core/library/records/CoverArt.h"
#include "vekit/graphics/RgbaBitmap.h"

namespace zo::kesk {

// Turns encoded cover pictures into the loader's square premultiplied RGBA
// buffers. Any thread.
class CoverArtPicture {
public:
    // Media-library pictures are 128 points a side at the screen's scale.
    static constexpr int kPointSide = 128;
    // Longest side drawn of any picture: larger ones are scaled down first,
    // so no buffer exceeds 2048 x 2048 x 4 bytes.
    static constexpr int kMaxDrawnSide = 2048;
    // Largest decoded storage side accepted; pictures declaring more are
    // refused before their pixels are allocated.
    static constexpr int kMaxDecodedSide = 4096;

    // PNG or JPEG bytes into a premultiplied bitmap; with minimumSide a JPEG
    // may come out smaller, its longer side still at least minimumSide.
    // False, with one log line, for bytes that are no image, damaged or too large.
    static bool decode(const void* bytes, size_t length, zo::vekit::graphics::RgbaBitmap& out, int minimumSide = 0);
    // a: the side in pixels a music-library picture is fitted to (128 points
    // at the screen scale, truncated; 1 to kMaxDrawnSide).
    static int fittedSide(float screenScale);

    // A music-library picture: scaled to fit a = 128 x screenScale pixels a
    // side, then fitted into the square of the next power of two of a,
    // centred along its shorter side. side = that buffer side.
    static void renderFitted(const zo::vekit::graphics::RgbaBitmap& picture, float screenScale, CoverArt& out);
    // A downloaded picture at its natural size (or scaled down to the longest
    // side kMaxDrawnSide) at the left edge of the square of the next power of
    // two of its longer side: its top at the top of the square when its height
    // needs that whole square, else a third of the spare height below it.
    // side = its longer side.
    static void renderAtNaturalSize(const zo::vekit::graphics::RgbaBitmap& picture, CoverArt& out);
};

} // namespace zo::kesk
