#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/audio/sampler/SynthPatch.h"
#include "core/audio/sampler/SynthZone.h"

namespace zo::kesk {

// A sampler instrument: up to 12 patches and 64 zones, built on the main
// thread by its owner and handed to the sampler engine, which plays copies.
class SynthInstrument {
public:
    static constexpr int kMaxPatches = 12;
    static constexpr int kMaxZones = 64;

    virtual ~SynthInstrument() = default;

    // Takes the patch; a patch beyond the twelfth is refused (and freed): false.
    bool AddPatch(std::unique_ptr<SynthPatch> patch);
    bool GetPatch(uint32_t index, SynthPatch*& out) const;
    // Appends a copy of the template playing the given sample slot; false
    // beyond the 64th zone.
    bool AddZone(const SynthZone& zoneTemplate, int32_t sampleSlot);
    bool GetZone(uint32_t index, SynthZone*& out) const;
    // True when the first patch is streamed or reserves voices.
    bool UsesVoicePool() const;

    int32_t GetPatchCount() const { return patchCount; }
    int32_t GetZoneCount() const { return zoneCount; }

private:
    int32_t patchCount = 0;
    std::array<std::unique_ptr<SynthPatch>, kMaxPatches> patches;
    int32_t zoneCount = 0;
    std::array<std::unique_ptr<SynthZone>, kMaxZones> zones;
};

} // namespace zo::kesk
