#pragma once

#include <cstdint>
#include <functional>

namespace zo::kesk {

class AudioEngine;

// What the jog code reads from outside the deck: the monotonic clock, the
// engine's running sample position and the sampler's last reported play
// position of an instrument slot. Tests replace them.
struct DeckJogSources {
    std::function<double()> nowSeconds;
    std::function<int64_t()> engineSamples;
    // The slot's play position in samples; reportTime gets the engine
    // sample position at which it was reported.
    std::function<int64_t(int32_t slot, int64_t& reportTime)> instrumentPosition;

    // The monotonic clock and the given engine.
    static DeckJogSources of(AudioEngine& engine);
};

} // namespace zo::kesk
