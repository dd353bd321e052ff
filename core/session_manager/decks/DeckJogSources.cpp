/*
 * Ties the jog's three readers to a live engine: the closures hold it by reference, so it must
 * outlive each copy of the sources.
 */
#include "core/session_manager/decks/DeckJogSources.h"

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/SynthEngine.h"
#include "vekit/base/Stopwatch.h"

namespace zo::kesk {

DeckJogSources DeckJogSources::of(AudioEngine& engine)
{
    DeckJogSources sources;
    sources.nowSeconds = [] { return Stopwatch::nowSeconds(); };
    sources.engineSamples = [&engine] { return engine.samplePosition.load(std::memory_order_acquire); };
    sources.instrumentPosition = [&engine](int32_t slot, int64_t& reportTime) {
        // A negative slot reads as 0 and leaves reportTime untouched.
        return slot < 0 ? 0 : engine.Sampler().GetPlayPosition(static_cast<uint32_t>(slot), &reportTime);
    };
    return sources;
}

} // namespace zo::kesk
