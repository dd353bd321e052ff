// Switching an effect on and off in the middle of a low tone: the effects
// that fade (through their gain smoothers, their in-buffer crossfade or their
// grain ramps) make no step larger than a small multiple of the tone's own.
// The flanger is checked at its switch-off here: while it runs, its ring's
// wrap makes small steps of its own. Its onsets are checked below.

#include <memory>

#include <gtest/gtest.h>

#include "EffectTestSignals.h"
#include "core/effects/EffectFactory.h"

using namespace zo::kesk;
using namespace effect_test;

TEST(EffectSwitch, FadingEffectsMakeNoClicks)
{
    struct Row {
        int32_t type;
        float p1, p2;
        bool onsetToo = true;
    };
    const Row rows[] = {
        { 1, 0.5f, 0.5f },
        { 2, 0.3f, 0.5f },
        { 14, 0.2f, 1.0f },
        { 20, 0.7f, 0.5f },
        { 21, 0.2f, 1.0f },
        { 22, 0.5f, 1.0f },
        { 23, 0.5f, 1.0f, false },
        { 25, 0.2f, 0.5f },
        { 26, 0.5f, 0.5f },
        { 28, 0.75f, 1.0f },
        { 29, 1.0f, 1.0f },
    };
    for (const Row& row : rows) {
        std::unique_ptr<EfxBase> effect(createEffectOfType(row.type));
        effect->SetBeatGrid(0, kBar120);
        Stereo s = sine(256 * 1040, 100.0, 0.5);
        const double toneStep = largestStep(s.left, 0, s.size());
        for (size_t done = 0; done < s.size(); done += 256) {
            if (done == 256 * 600) // after the reverse effect's arming bar
                switchOn(*effect, row.p1, row.p2);
            if (done == 256 * 800)
                effect->SetEnabled(false);
            effect->Process(static_cast<int64_t>(done), s.left.data() + done, s.right.data() + done, 256);
        }
        const size_t from = row.onsetToo ? 256 * 590 : 256 * 790;
        EXPECT_LT(largestStep(s.left, from, 256 * 990 - from), toneStep * 4.0) << "type " << row.type;
    }
}

// Switched on with their neutral settings, these effects leave the audio as
// it was once their gains have settled.
TEST(EffectNeutralSettings, LeaveTheAudio)
{
    struct Row {
        int32_t type;
        float p1, p2, p3;
    };
    const Row rows[] = {
        { 5, 0.3f, 0.0f, 0.0f }, // gate without wet
        { 14, 0.5f, 0.0f, 0.0f }, // reverb fed nothing
        { 15, 0.5f, 1.0f, 0.0f }, // pan centred
        { 16, 0.5f, 0.0f, 0.0f }, // compressor at 0 dB
        { 18, 0.5f, 0.5f, 0.5f }, // flat EQ
        { 21, 0.5f, 0.0f, 0.0f }, // Razidoriru without wet
        { 22, 0.5f, 0.0f, 0.0f }, // delay without wet
        { 23, 0.5f, 0.0f, 0.0f }, // flanger without wet
        { 25, 0.5f, 0.5f, 0.0f }, // ladder filter in its neutral band
        { 28, 0.5f, 0.0f, 0.0f }, // transpose without wet
        { 29, 0.5f, 0.0f, 0.0f }, // reverse without wet
    };
    for (const Row& row : rows) {
        std::unique_ptr<EfxBase> effect(createEffectOfType(row.type));
        effect->SetBeatGrid(0, kBar120);
        switchOn(*effect, row.p1, row.p2, row.p3);
        Stereo s = sine(256 * 400, 330.0, 0.25);
        const Stereo input = s;
        run(*effect, s);
        EXPECT_EQ(std::vector<int32_t>(s.left.begin() + 44100, s.left.end()),
            std::vector<int32_t>(input.left.begin() + 44100, input.left.end()))
            << "type " << row.type;
    }
}

// The flanger's comb feeds its output back every few dozen samples: a step
// at an onset would come back as a buzz long after the wet fade-in. Neither
// the first switch-on nor one after the wet path fell silent (its history
// then holds the audio of long ago) may step.
TEST(EffectSwitch, FlangerOnsetsMakeNoClicks)
{
    std::unique_ptr<EfxBase> effect(createEffectOfType(23));
    effect->SetBeatGrid(0, kBar120);
    Stereo s = sine(256 * 800, 100.0, 0.5);
    const double toneStep = largestStep(s.left, 0, s.size());
    for (size_t done = 0; done < s.size(); done += 256) {
        if (done == 256 * 100 || done == 256 * 700)
            switchOn(*effect, 0.5f, 1.0f);
        if (done == 256 * 300)
            effect->SetEnabled(false);
        effect->Process(static_cast<int64_t>(done), s.left.data() + done, s.right.data() + done, 256);
    }
    // The onsets' first 2048 samples, the comb's first forty repeats.
    EXPECT_LT(largestStep(s.left, 256 * 100, 2048), toneStep * 4.0) << "first switch-on";
    EXPECT_LT(largestStep(s.left, 256 * 700, 2048), toneStep * 4.0) << "switch-on after silence";
}
