/*
 * Scans a texture's pixels once to learn whether they are all opaque and whether they share one
 * colour, and returns what it learnt as a TexelFill.
 */
#include "vekit/ui/TexelFill.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zo::vekit {

TexelFill texelFillOf(const void* rgba, int width, int height)
{
    TexelFill fill;
    if (rgba == nullptr || width <= 0 || height <= 0) {
        return fill;
    }
    const auto* texels = static_cast<const uint8_t*>(rgba);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    bool oneColour = true;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* texel = texels + i * 4;
        if (texel[3] != 255) {
            // One texel that is not fully opaque settles it: the fill goes back as built, claiming
            // nothing, even where the texels share one colour.
            return fill;
        }
        oneColour = oneColour && std::equal(texel, texel + 4, texels);
    }
    fill.opaque = true;
    fill.oneColour = oneColour;
    if (oneColour) {
        for (int c = 0; c < 4; ++c) {
            fill.colour[c] = static_cast<float>(texels[c]) / 255.0f;
        }
    }
    return fill;
}

} // namespace zo::vekit
