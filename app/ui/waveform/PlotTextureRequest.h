#pragma once

#include <cstdint>
#include <vector>

#include "PlotTextureLine.h"

namespace zo::kesk {

class WaveformRenderer;

// What GLPlotTexture::render draws: the stripe or a range of plot samples
// with its highlighted part, and vertical lines over it.
struct PlotTextureRequest {
    float scale = 1; // pixels per point
    float width = 0; // texture size in points
    float height = 0;
    std::vector<PlotTextureLine> lines;
    bool fill = false; // a transparent fill of the target instead of a clear
    bool stripe = false; // drawStripe instead of drawPlot
    // The stripe's lanes [firstLane, endLane) (endLane < 0: through the
    // last). A part from a later lane goes on over what the target holds:
    // no fill or clear; the lines come with the part that ends the stripe.
    int firstLane = 0;
    int endLane = -1;
    WaveformRenderer* renderer = nullptr; // none: no waveform
    int64_t start = 0; // first sample; negative: no waveform
    int64_t end = 0;
    int64_t highlightStart = 0; // none unless highlightStart < highlightEnd
    int64_t highlightEnd = 0;
};

} // namespace zo::kesk
