/*
 * Checks the effects that capture audio and replay it in loops, along with the capture buffer and
 * the variable-rate player beneath them. The effects are fed before being switched on, because a
 * capture may reach back into audio that passed while they were off. Engine positions therefore
 * have to continue from one run to the next, as start delays are worked out against the beat grid.
 * At 120 BPM an eighth is 11025 samples and a sixteenth 5512.5.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "EffectTestSignals.h"
#include "core/effects/BouncyPlayer.h"
#include "core/effects/EffectFactory.h"
#include "core/effects/EfxBouncy.h"
#include "core/effects/EfxBouncyBuffer.h"
#include "core/effects/EfxRepeater.h"

using namespace zo::kesk;
using namespace effect_test;

namespace {

// The caller owns the result. The cast is unchecked, so type must be one for which the factory
// builds an EfxBouncy; the tests use 10, 11, 13 and 21.
std::unique_ptr<EfxBouncy> bouncy(int32_t type)
{
    std::unique_ptr<EfxBouncy> e(static_cast<EfxBouncy*>(createEffectOfType(type)));
    e->SetBeatGrid(0, kBar120);
    return e;
}

// A ramp signal: each sample tells its own position.
Stereo positions(size_t frames, int64_t start = 0)
{
    // Dividing a sample by 256 gives back its position. Positions have to stay below 8388608, or
    // the product no longer fits in 32 bits.
    Stereo s(frames);
    for (size_t i = 0; i < frames; ++i)
        s.left[i] = s.right[i] = static_cast<int32_t>((start + static_cast<int64_t>(i)) * 256);
    return s;
}

} // namespace

TEST(EfxBouncyBuffer, AppendReadAndEdges)
{
    EfxBouncyBuffer b;
    b.Allocate(8, 4);
    const int32_t data[6] = { 1, 2, 3, 4, 5, 6 };
    // Append takes bytes, not samples: 16 bytes are four samples. The next call brings six more,
    // and 4 + 6 exceeds the capacity of 8, so none of them is stored.
    b.Append(data, 16);
    b.Append(data, 24); // does not fit whole: dropped
    EXPECT_EQ(b.Count(), 4);
    int32_t out[6];
    // Positions outside the stored range read as zero. Reading six from -1 yields 0, 1, 2, 3, 4,
    // 0.
    b.Read(-1, 6, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[4], 4);
    EXPECT_EQ(out[5], 0);
    const int32_t* p = nullptr;
    int32_t scratch[8];
    // Samples 1 to 3 are all stored, so the pointer leads straight into the buffer. The next
    // request covers 2 to 5 and runs past the end, so it is assembled in scratch.
    b.GetSamples(1, 3, p, scratch);
    EXPECT_NE(p, scratch);
    b.GetSamples(2, 4, p, scratch);
    EXPECT_EQ(p, scratch);
    b.Clear();
    EXPECT_EQ(b.Count(), 0);
}

TEST(BouncyPlayer, RateAboveOneOnALongBufferStaysInsideTheReadScratch)
{
    EfxBouncyBuffer b;
    b.Allocate(20000, 4);
    const Stereo s = positions(20000);
    b.Append(s.left.data(), 20000 * 4);
    BouncyPlayer player;
    player.Bind(&b);
    player.Start(76, 1.0f); // an octave up: rate 2
    // At rate 2 the 4096 outputs need about 8192 source samples, twice what the read scratch
    // holds, so Render cannot fetch them in one go.
    std::vector<int32_t> read(4096), signal(4096), out(4096, 0);
    player.Render(read.data(), signal.data(), 4096, out.data(), 4096);
    EXPECT_GE(player.GetPullPosition(), 8190);
    // After the attack the signal climbs two positions per sample.
    EXPECT_NEAR((out[3000] - out[2000]) / 256.0, 2000.0, 4.0);
}

TEST(EfxBouncy, RazidoriruWithoutWetLeavesTheInput)
{
    auto e = bouncy(21);
    switchOn(*e, 0.3f, 0.0f);
    Stereo s = noise(88200 * 2, 0.5);
    const Stereo input = s;
    run(*e, s);
    EXPECT_EQ(s.left, input.left);
}

// Two identically prepared effects get the same noise, but one is told to switch on again before
// each buffer. Any restart of its capture or loop would make the outputs differ. The loop is
// written out because run() offers no place for that extra call.
TEST(EfxBouncy, RepeatedSwitchOnChangesNothing)
{
    auto a = bouncy(21);
    auto b = bouncy(21);
    Stereo pre = noise(20000, 0.5);
    Stereo pre2 = pre;
    run(*a, pre);
    run(*b, pre2);
    switchOn(*a, 0.5f, 1.0f);
    switchOn(*b, 0.5f, 1.0f);
    Stereo x = noise(44100, 0.5, 7);
    Stereo y = x;
    for (size_t done = 0; done < x.size(); done += 256) {
        const int64_t n = std::min<int64_t>(256, static_cast<int64_t>(x.size() - done));
        a->Process(20000 + static_cast<int64_t>(done), x.left.data() + done, x.right.data() + done, n);
        b->SetEnabled(true);
        b->Process(20000 + static_cast<int64_t>(done), y.left.data() + done, y.right.data() + done, n);
    }
    EXPECT_EQ(x.left, y.left);
}

TEST(EfxBouncy, SwitchedOnLateInAnEighthStartsAtTheNextEighth)
{
    auto e = bouncy(21);
    // That is 5512 + 3000 = 8512, which leaves 2513 samples to the next eighth. Both the start
    // delay and the capture skip must equal this.
    const int64_t on = 11025 / 2 + 3000; // more than a 16th into the first eighth
    Stereo pre = positions(static_cast<size_t>(on));
    run(*e, pre);
    switchOn(*e, 0.5f, 1.0f); // 1/8 bar loop, fully wet
    EXPECT_EQ(e->GetStartDelay(), 11025 - on);
    EXPECT_EQ(e->GetCaptureSkip(), 11025 - on);
    Stereo s = positions(20000, on);
    const Stereo input = s;
    run(*e, s, 256, on);
    // Unchanged until the buffer that holds the eighth, where the mix
    // crossfades to the loop of the capture from the eighth.
    const size_t eighth = static_cast<size_t>(11025 - on);
    // Rounds down to whole buffers: 2513 / 256 is 9, so the first 2304 samples must be untouched.
    for (size_t i = 0; i < eighth / 256 * 256; ++i)
        ASSERT_EQ(s.left[i], input.left[i]) << i;
    // Capture begins at the eighth itself, giving 20000 - 2513 = 17487 samples.
    EXPECT_EQ(e->GetCapturedCount(), static_cast<int64_t>(20000 - eighth));
}

TEST(EfxBouncy, SwitchedOnEarlyIncludesTheAudioSinceTheEighth)
{
    auto e = bouncy(21);
    // Position 12025 is close enough to the eighth at 11025 that the capture reaches back to it.
    // It therefore already holds 1000 samples at switch-on and skips none.
    const int64_t on = 11025 + 1000; // less than a 16th into the second eighth
    Stereo pre = positions(static_cast<size_t>(on));
    run(*e, pre);
    switchOn(*e, 0.8f, 1.0f); // 1/16 bar loop: 5512.5 samples
    EXPECT_EQ(e->GetCaptureSkip(), 0);
    EXPECT_EQ(e->GetCapturedCount(), 1000);
    // The loop still starts on its own grid: 12025 % 5512 is 1001, so 4511 samples remain.
    EXPECT_EQ(e->GetStartDelay(), 5512 - (on % 5512));
}

TEST(EfxBouncy, StutterTypesAreAudibleWhileOn)
{
    for (int32_t type : { 10, 11, 13 }) {
        auto e = bouncy(type);
        Stereo pre = noise(11025, 0.5);
        run(*e, pre);
        switchOn(*e, 0.5f, 0.5f);
        Stereo s = sine(88200, 441.0, 0.5);
        const Stereo input = s;
        run(*e, s, 256, 11025);
        // The loop replays the start of the capture, not the input.
        size_t differing = 0;
        for (size_t i = 44100; i < 88200; ++i)
            differing += s.left[i] != input.left[i];
        EXPECT_GT(differing, 10000u) << type;
        e->SetEnabled(false);
        Stereo after = sine(4096, 441.0, 0.5);
        const Stereo afterIn = after;
        // The position continues at 11025 + 88200 = 99225. The comparison leaves out the first two
        // buffers, where the effect may still be fading out.
        run(*e, after, 256, 99225);
        EXPECT_EQ(std::vector<int32_t>(after.left.begin() + 512, after.left.end()),
            std::vector<int32_t>(afterIn.left.begin() + 512, afterIn.left.end()))
            << type;
    }
}

TEST(EfxRepeater, SlicesRepeatTheFirst)
{
    EfxRepeater r;
    r.SetBeatGrid(0, kBar120);
    switchOn(r, 0.5f, 0.9f);
    EXPECT_EQ(r.GetSliceLength(), 5512);
    EXPECT_EQ(r.GetRepeats(), 4);
    // Four slices of 5512 samples. This is the effect's own cycle and falls two samples short of a
    // quarter bar, so the expected positions must use it rather than 22050.
    const int64_t period = 22048;
    Stereo s = noise(static_cast<size_t>(period * 3), 0.5);
    const Stereo input = s;
    run(r, s, 300); // buffers that cross slice boundaries
    for (int64_t p = 0; p < 3; ++p) {
        for (int64_t k = 0; k < 5512; k += 37) {
            const size_t first = static_cast<size_t>(p * period + k);
            EXPECT_EQ(s.left[first], input.left[first]);
            // The first slice of a period passes the input, and the other three repeat it. In the
            // first period, outputs 5512, 11024 and 16536 all equal input sample 0.
            for (int64_t slice = 1; slice < 4; ++slice)
                ASSERT_EQ(s.left[first + static_cast<size_t>(slice * 5512)], input.left[first]) << p << " " << k;
        }
    }
}
