#pragma once

#include <array>
#include <cstdint>

#include "core/audio/sampler/ModulationRoute.h"
#include "core/dsp/SynthEnvelope.h"

namespace zo::kesk {

// One slice of segment playback: where it is read from and where it plays,
// both in source frames.
struct SegmentPair {
    int64_t source = 0;
    int64_t destination = 0;
};

// The parameter block a sampler voice plays with; copied into each voice at
// set-up, so changing it later does not touch sounding voices.
struct SynthPatch {
    static constexpr int kSegmentCount = 1024;
    static constexpr int kRouteCount = 9;

    std::array<SegmentPair, kSegmentCount> segments {};
    int32_t patchId = 0;
    // Plays the whole sample and ignores releases.
    bool oneShot = false;
    // dB, and dB per unit of velocity (0..1).
    float gain = 0.0f;
    float velocityGain = 0.0f;
    // One voice per zone kept in a voice group.
    bool streamed = false;
    // A retuned voice keeps its envelopes running.
    bool legato = false;
    // Voices reserved in a voice group (0 = none).
    int32_t voiceCount = 0;
    EnvelopeBlock ampEnvelope {};
    bool ampEnvelopeOn = false;
    // Hz, or bars when synced.
    float lfoRate = 0.0f;
    int32_t lfoShape = 0;
    bool lfoSynced = false;
    // Start phase as a fraction of the period.
    float lfoPhase = 0.0f;
    bool filterOn = false;
    int32_t filterType = 0;
    // Knobs 0..1.
    float cutoff = 0.0f;
    float resonance = 0.0f;
    float drive = 0.0f;
    EnvelopeBlock filterEnvelope {};
    std::array<ModulationRoute, kRouteCount> routes {};
    // Streamed reads run backwards.
    bool reverse = false;
    // Base value of the "FM Mod Amount" destination (no effect).
    int32_t fmModAmount = 0;
    int32_t routeCount = 0;
    // Source frames of segment playback (0 = silence).
    int64_t patternLength = 0;

    void Clear() { *this = SynthPatch(); }
    // Appends while fewer than nine routes are present; false otherwise.
    bool AddModulationRoute(const ModulationRoute& route);
    bool GetModulationRoute(uint32_t index, ModulationRoute*& out);
};

} // namespace zo::kesk
