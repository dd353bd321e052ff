#pragma once

#include <cstdint>

namespace zo::kesk {

// One modulation route of a sampler patch: a source value scaled by an amount
// (itself optionally modulated) added to a destination. Source and
// destination values are those of ModulationNames.
struct ModulationRoute {
    int32_t source = 0;
    int32_t amountSource = 0;
    int32_t destination = 0;
    float amount = 0.0f;
    float amountMax = 0.0f;
    bool invertSource = false;
    bool invertAmountSource = false;
};

} // namespace zo::kesk
