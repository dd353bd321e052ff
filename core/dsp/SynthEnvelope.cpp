/*
 * Runs an envelope as a state machine counted in samples. Configure turns knobs into stage
 * lengths, Trigger starts the attack, and Advance spends a block of samples across as many stages
 * as it covers, leaving the level in value. A countdown to the release runs beside the stages and
 * cuts attack, decay or sustain short when it reaches zero.
 */
#include "core/dsp/SynthEnvelope.h"

#include <algorithm>

#include "core/dsp/ModulationMath.h"

namespace zo::kesk {

namespace {

constexpr float kSampleRate = 44100.0f;
// "Not scheduled": further than any note lasts.
constexpr int64_t kNoRelease = int64_t(1) << 30;

int64_t knobToSamples(float knob, float scale = 1.0f)
{
    return static_cast<int64_t>(knobToSeconds(knob) * kSampleRate * scale);
}

} // namespace

void SynthEnvelope::Clear()
{
    *this = SynthEnvelope();
}

void SynthEnvelope::Configure(const EnvelopeBlock& block)
{
    sustain = block.sustainLevel;
    attack = knobToSamples(block.attackKnob);
    // The full knob time is for a fall from 1 to 0, so scaling by the distance keeps the slope: at
    // sustain 0.75 the decay takes a quarter of it. Sustain must be set first.
    decay = knobToSamples(block.decayKnob, 1.0f - sustain);
    release = knobToSamples(block.releaseKnob);
    attackKnob = block.attackKnob;
    decayKnob = block.decayKnob;
    releaseKnob = block.releaseKnob;
}

void SynthEnvelope::Trigger()
{
    stage = Attack;
    stagePosition = 0;
    stageRemaining = attack;
    value = 0.0f;
    releaseLevel = sustain;
    // Drops any earlier schedule, so SetReleaseAt has to come after Trigger.
    untilRelease = kNoRelease;
    if (attack == 0)
        value = decay == 0 ? sustain : 1.0f;
}

void SynthEnvelope::SetReleaseAt(int64_t samples)
{
    untilRelease = std::max<int64_t>(samples, 0);
}

// Audio thread.
void SynthEnvelope::ModulateTimes(float attackMod, float decayMod, float releaseMod)
{
    // Once samples have run, new lengths would no longer match stagePosition and stageRemaining.
    // Offsets are added to the stored knobs, so repeated calls do not add up.
    if (stage != Attack || stagePosition != 0)
        return;
    attack = stageRemaining = knobToSamples(std::clamp(attackKnob + attackMod, -1.0f, 1.0f));
    decay = knobToSamples(std::clamp(decayKnob + decayMod, -1.0f, 1.0f), 1.0f - sustain);
    release = knobToSamples(std::clamp(releaseKnob + releaseMod, -1.0f, 1.0f));
}

// Audio thread. Runs stage after stage within the samples given; a stage
// whose time is 0 hands over at once.
void SynthEnvelope::Advance(int64_t samples)
{
    int64_t n = samples;
    for (;;) {
        switch (stage) {
        case Attack:
        case Decay: {
            // Stops at whichever comes first: end of block, end of stage or release. With attack
            // 100 and decay 50, Advance(120) spends 100 samples here, then 20 in the decay on the
            // next pass.
            const int64_t k = std::min({ n, stageRemaining, untilRelease });
            stagePosition += k;
            stageRemaining -= k;
            untilRelease -= k;
            n -= k;
            if (stage == Attack) {
                if (attack > 0)
                    value = std::clamp(static_cast<float>(stagePosition) / static_cast<float>(attack), 0.0f, 1.0f);
                // Both still positive means the block is used up. If the release is due, the
                // passes through Decay and Sustain take no samples and lead straight to Release.
                if (stageRemaining > 0 && untilRelease > 0)
                    return;
                stage = Decay;
                stagePosition = 0;
                stageRemaining = decay;
                if (decay == 0)
                    value = 1.0f;
            } else {
                if (decay > 0) {
                    const float x = static_cast<float>(stagePosition) / static_cast<float>(decay);
                    value = (1.0f - x) + x * sustain;
                }
                if (stageRemaining > 0 && untilRelease > 0)
                    return;
                stage = Sustain;
                value = releaseLevel = sustain;
            }
            break;
        }
        case Sustain: {
            const int64_t k = std::min(n, untilRelease);
            untilRelease -= k;
            n -= k;
            if (untilRelease > 0)
                return;
            stage = Release;
            stagePosition = 0;
            stageRemaining = release;
            break;
        }
        case Release: {
            const int64_t k = std::min(n, stageRemaining);
            stagePosition += k;
            stageRemaining -= k;
            n -= k;
            // Fades linearly from releaseLevel: 25 samples into a release of 100 from 0.5 gives
            // 0.375.
            if (release > 0)
                value = (1.0f - static_cast<float>(stagePosition) / static_cast<float>(release)) * releaseLevel;
            if (stageRemaining > 0)
                return;
            stage = Ended;
            value = 0.0f;
            return;
        }
        default:
            return;
        }
    }
}

} // namespace zo::kesk
