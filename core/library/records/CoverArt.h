#pragma once

#include <cstdint>
#include <vector>

#include "vekit/base/AssetResID.h"
#include "vekit/base/MusicalHelpers.h"

namespace zo::kesk {

// A track's cover picture as the cover-art loader keeps it and copies it out:
// premultiplied RGBA, 8 bits per channel, alpha last, rows from the top, in a
// square buffer whose side is the next power of two of side (the toolkit's
// image upload reads it that way). Consumers show side x side pixels from the
// top-left corner: a media-library picture fills the whole square (fitted and
// centred inside it), a downloaded one sits at its left edge. Side 0: no
// picture. A record whose buffer could not be allocated keeps its side and
// has no pixels.
struct CoverArt {
    AssetResID resID;
    int32_t side = 0;
    std::vector<uint8_t> pixels; // bufferSide() rows of 4 x bufferSide() bytes
    uint32_t useStamp = 0; // the loader's use counter when loaded or last copied out
    uint8_t large = 0; // the flag of the request that produced it

    uint32_t byteSize() const { return static_cast<uint32_t>(pixels.size()); }
    bool hasPicture() const { return side > 0 && !pixels.empty(); }
    // The side of the square buffer: the next power of two of side.
    int32_t bufferSide() const { return side > 0 ? zo::vekit::nextPowerOfTwo(side) : 0; }
};

} // namespace zo::kesk
