#pragma once

#include <cstdint>

#include "vekit/base/String.h"

namespace zo::kesk {

// A name a user interface shows for a modulation value.
struct ModulationName {
    zo::vekit::String name;
    int32_t value = 0;
};

// The fixed name tables of sampler modulation. Source 1 (a constant
// full-scale source) and LFO shape 2 (cosine) have no name.
class ModulationNames {
public:
    static constexpr int kSourceCount = 9;
    static constexpr int kDestinationCount = 13;
    static constexpr int kLfoShapeCount = 6;

    static const ModulationName* Sources();
    static const ModulationName* Destinations();
    static const ModulationName* LfoShapes();
};

} // namespace zo::kesk
