#pragma once

namespace zo::kesk {

// A vertical line drawn over a plot texture.
struct PlotTextureLine {
    float x = 0; // pixel column of the texture
    float r = 0, g = 0, b = 0, a = 0; // 0..1
    float width = 1; // points
    float length = 0; // points, from the texture's top edge down
};

} // namespace zo::kesk
