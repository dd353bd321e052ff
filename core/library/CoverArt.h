#pragma once

#include <cstdint>
#include <vector>

#include "vekit/base/AssetResID.h"

namespace zo::kesk {

// A track's cover picture as the loader hands it out: premultiplied RGBA,
// 8 bits per channel, in a square buffer whose side is the next power of two
// of side (the toolkit's image upload reads it that way). The picture itself
// is side x side pixels at the top left. Side 0 and no pixels: no picture.
struct CoverArt {
    AssetResID resID;
    int32_t side = 0;
    std::vector<uint8_t> pixels; // rows of 4 x buffer side bytes
    uint32_t useStamp = 0; // the loader's use counter when loaded or last copied out
    uint8_t large = 0; // the flag of the request that produced it

    uint32_t byteSize() const { return static_cast<uint32_t>(pixels.size()); }
    bool hasPicture() const { return side > 0 && !pixels.empty(); }
};

} // namespace zo::kesk
