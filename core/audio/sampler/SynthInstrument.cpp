/*
 * Appends patches and zones to fixed arrays and lends them out by index as pointers the instrument
 * still owns.
 */
#include "core/audio/sampler/SynthInstrument.h"

namespace zo::kesk {

bool SynthInstrument::AddPatch(std::unique_ptr<SynthPatch> patch)
{
    // Null is refused too, so each index below patchCount holds a patch.
    if (!patch || patchCount >= kMaxPatches)
        return false;
    patches[patchCount++] = std::move(patch);
    return true;
}

bool SynthInstrument::GetPatch(uint32_t index, SynthPatch*& out) const
{
    if (index >= static_cast<uint32_t>(patchCount))
        return false;
    out = patches[index].get();
    return true;
}

bool SynthInstrument::AddZone(const SynthZone& zoneTemplate, int32_t sampleSlot)
{
    if (zoneCount >= kMaxZones)
        return false;
    auto zone = std::make_unique<SynthZone>(zoneTemplate);
    // Replaces the template's own slot, so one template can serve several samples.
    zone->sampleSlot = sampleSlot;
    zones[zoneCount++] = std::move(zone);
    return true;
}

bool SynthInstrument::GetZone(uint32_t index, SynthZone*& out) const
{
    if (index >= static_cast<uint32_t>(zoneCount))
        return false;
    out = zones[index].get();
    return true;
}

bool SynthInstrument::UsesVoicePool() const
{
    // The count is tested first because patches[0] is null until a patch is added.
    return patchCount > 0 && (patches[0]->streamed || patches[0]->voiceCount != 0);
}

} // namespace zo::kesk
