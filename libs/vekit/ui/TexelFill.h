#pragma once

namespace zo::vekit {

// What a texture's texels are known to hold, learnt when its pixels were
// uploaded: every texel opaque, and perhaps every one the same colour.
// Nothing is known of a texture drawn into or copied from the screen.
struct TexelFill {
    bool opaque = false;
    bool oneColour = false;
    float colour[4] = {}; // the one colour, 0..1
};

// The fill of width x height RGBA texels, 8 bits a channel.
TexelFill texelFillOf(const void* rgba, int width, int height);

} // namespace zo::vekit
