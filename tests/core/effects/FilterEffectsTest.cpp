/*
 * Checks the filter effects and the equaliser from two sides. One group of tests sets knob values
 * and compares the resulting coefficients or band gains with a fresh biquad design or with fixed
 * integers. The other group sends sines through run() and measures level or step size, mostly
 * after the start of the output so that fades and filter settling stay out of the result. Where an
 * effect should be transparent, the output must match a copy of the input taken before run(),
 * because processing works in place.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "EffectTestSignals.h"
#include "core/dsp/DspPrimitives.h"
#include "core/effects/EfxDualFilter.h"
#include "core/effects/EfxEQ.h"
#include "core/effects/EfxFilter.h"
#include "core/effects/EfxStereoFilter.h"
#include "core/effects/EfxZFilter.h"

using namespace zo::kesk;
using namespace effect_test;

namespace {

// Reference design at the 44100 Hz the test signals use. The tests pass mode 0 for a low-pass and
// 1 for a high-pass.
BiquadCoeffs design(int mode, float frequency, float q)
{
    BiquadCoeffs c;
    designBiquad(mode, frequency, q, 44100.0f, c);
    return c;
}

// Compares without any tolerance, so the effect must arrive at the same frequency and Q as the
// expected design. A difference of one count fails, and the message names the filter and the
// coefficient index.
void expectCoefficients(const BiquadCoeffs& actual, const BiquadCoeffs& expected, const char* what)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(actual.c[i], expected.c[i]) << what << " c" << i;
}

} // namespace

TEST(EfxStereoFilter, CutoffAndResonanceMapping)
{
    struct Row {
        int32_t mode;
        float p1, p2;
        int designMode;
        float frequency, q;
    };
    // Both knobs act geometrically. Resonance runs from 0.25 to 6, so 0.5 gives sqrt(0.25 * 6) =
    // 1.2247. The high-pass sweep follows 100 to 20000 Hz, so 0.5 gives about 1414 Hz, but at the
    // very bottom (0 and 0.005) the cutoff is 10 Hz instead. The -3 row shows that values below
    // the range act as 0.
    const Row rows[] = {
        { EfxStereoFilter::kLowPass, 0.0f, 0.0f, 0, 20000.0f, 0.25f },
        { EfxStereoFilter::kLowPass, 1.0f, 1.0f, 0, 60.0f, 6.0f },
        { EfxStereoFilter::kLowPass, -3.0f, 0.5f, 0, 20000.0f, std::sqrt(1.5f) },
        { EfxStereoFilter::kHighPass, 0.0f, 0.0f, 1, 10.0f, 0.25f },
        { EfxStereoFilter::kHighPass, 0.005f, 0.0f, 1, 10.0f, 0.25f },
        { EfxStereoFilter::kHighPass, 0.5f, 0.5f, 1, std::sqrt(100.0f * 20000.0f), std::sqrt(1.5f) },
        { EfxStereoFilter::kHighPass, 1.0f, 1.0f, 1, 20000.0f, 6.0f },
    };
    for (const Row& row : rows) {
        EfxStereoFilter f(row.mode);
        f.SetParameters(row.p1, row.p2, 0.0f);
        const BiquadCoeffs expected = design(row.designMode, row.frequency, row.q);
        // The margin is relative plus 64 counts, which keeps tiny coefficients testable. A
        // coefficient of 16777216 may be off by about 1742.
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(f.GetCoefficients().c[i], expected.c[i], std::abs(expected.c[i]) * 1e-4 + 64)
                << "mode " << row.mode << " p1 " << row.p1 << " c" << i;
    }
    EXPECT_NEAR(EfxStereoFilter::ResonanceQ(0.5f), 1.2247f, 1e-3f);
}

TEST(EfxStereoFilter, LowPassAttenuatesHighTonesOnlyWhileOn)
{
    EfxStereoFilter f(EfxStereoFilter::kLowPass);
    f.SetBeatGrid(0, kBar120);
    f.SetParameters(1.0f, 0.0f, 0.0f); // 60 Hz
    Stereo off = sine(4096, 5000.0, 0.5);
    const Stereo input = off;
    run(f, off);
    EXPECT_EQ(off.left, input.left); // off passes the buffer untouched
    switchOn(f, 1.0f, 0.0f);
    Stereo on = sine(44100, 5000.0, 0.5);
    run(f, on);
    // The tone lies about 83 times above the cutoff. The first 4096 samples are left out because
    // they hold the switch-on fade and the filter's settling.
    EXPECT_LT(rms(on.left, 4096, 40000), 0.01 * rms(input.left, 0, 4096));
}

TEST(EfxStereoFilter, SwitchWithinOneBufferPeriodMakesNoCrossfade)
{
    EfxStereoFilter f(EfxStereoFilter::kHighPass);
    f.SetParameters(1.0f, 0.5f, 0.0f);
    // Both calls come before any Process, so the effect meets only the final state. A 20 kHz
    // high-pass would visibly change the 200 Hz tone if even one fade were started.
    f.SetEnabled(true);
    f.SetEnabled(false);
    Stereo s = sine(256, 200.0, 0.5);
    const Stereo input = s;
    run(f, s);
    EXPECT_EQ(s.left, input.left);
}

TEST(EfxStereoFilter, SwitchingFadesWithinOneBufferWithoutClicks)
{
    EfxStereoFilter f(EfxStereoFilter::kLowPass);
    f.SetParameters(0.6f, 0.3f, 0.0f);
    Stereo s = sine(44100, 300.0, 0.8);
    // The steepest step of the clean sine is the yardstick, about 0.034 of full scale here. A hard
    // switch between dry and filtered signal would jump by more than the 1.5 times allowed below.
    const double inputStep = largestStep(s.left, 0, s.size());
    for (size_t done = 0; done < s.size(); done += 256) {
        // The switch points are multiples of 256 (buffers 32 and 80). With other values the
        // comparison with done would never match and nothing would be switched.
        if (done == 8192)
            switchOn(f, 0.6f, 0.3f);
        if (done == 20480)
            f.SetEnabled(false);
        f.Process(static_cast<int64_t>(done), s.left.data() + done, s.right.data() + done, 256);
    }
    EXPECT_LT(largestStep(s.left, 0, s.size()), inputStep * 1.5);
}

// The resonance knob goes to the side being swept while the other filter keeps Q 1. With p1 at 0
// the low-pass takes Q 6 and the high-pass rests at 100 Hz. The exact middle counts as the
// high-pass side, which is why the high-pass has Q 0.25 there.
TEST(EfxDualFilter, MiddleKnobRunsOpenFilters)
{
    EfxDualFilter f;
    f.SetParameters(0.5f, 0.0f, 0.0f);
    expectCoefficients(f.GetHighPass(), design(1, 100.0f, 0.25f), "high pass");
    expectCoefficients(f.GetLowPass(), design(0, 20000.0f, 1.0f), "low pass");
    f.SetParameters(0.0f, 1.0f, 0.0f);
    expectCoefficients(f.GetLowPass(), design(0, 60.0f, 6.0f), "low pass at 0");
    expectCoefficients(f.GetHighPass(), design(1, 100.0f, 1.0f), "high pass at 0");
}

TEST(EfxZFilter, NeutralBandPassesTheInputOnceSettled)
{
    // Covers both edges and the centre of the neutral band, at full resonance. The match is exact
    // from the first sample, so switching on inside the band must not colour the signal even
    // briefly.
    for (float p1 : { 0.45f, 0.5f, 0.55f }) {
        EfxZFilter f;
        switchOn(f, p1, 1.0f);
        Stereo s = sine(8192, 440.0, 0.5);
        const Stereo input = s;
        run(f, s);
        EXPECT_EQ(s.left, input.left) << p1;
    }
}

TEST(EfxZFilter, SidesFilterAndSwitchOffFadesBack)
{
    EfxZFilter f;
    switchOn(f, 0.0f, 0.0f); // lowest low-pass cutoff, about 98 Hz
    Stereo s = sine(44100, 4000.0, 0.5);
    run(f, s);
    // The input has an rms of 0.5 / sqrt(2) = 0.354, so the limit of 0.02 asks for roughly 25 dB
    // of attenuation.
    EXPECT_LT(rms(s.left, 22050, 22050), 0.02);
    f.SetEnabled(false);
    Stereo after = sine(44100, 4000.0, 0.5);
    const Stereo input = after;
    run(f, after);
    EXPECT_NEAR(rms(after.left, 22050, 22050), rms(input.left, 22050, 22050), 1e-3);
    // High-pass side removes a low tone.
    EfxZFilter h;
    switchOn(h, 1.0f, 0.0f);
    Stereo low = sine(44100, 60.0, 0.5);
    run(h, low);
    EXPECT_LT(rms(low.left, 22050, 22050), 0.05);
}

// The boost half is not linear in decibels: 0.75 gives 3 dB, not half of the 12 dB at 1.0.
// UpdateParameters takes the bands in the order low, high, mid, and the low and high targets carry
// a negative sign while mid stays positive.
TEST(EfxEQ, BandGainsAndBypass)
{
    const int32_t unity = kUnityGain;
    EXPECT_EQ(EfxEQ::BandGain(0.5f), unity);
    EXPECT_NEAR(20.0 * std::log10(EfxEQ::BandGain(0.0f) / double(unity)), -20.0, 0.02);
    EXPECT_NEAR(20.0 * std::log10(EfxEQ::BandGain(1.0f) / double(unity)), 12.0, 0.02);
    EXPECT_NEAR(20.0 * std::log10(EfxEQ::BandGain(0.75f) / double(unity)), 3.0, 0.02);
    EfxEQ eq;
    eq.UpdateParameters(0.5f, 0.5f, 0.5f);
    EXPECT_TRUE(eq.IsBypassed());
    eq.UpdateParameters(0.0f, 1.0f, 0.75f);
    EXPECT_FALSE(eq.IsBypassed());
    EXPECT_EQ(eq.GetLowTarget(), -EfxEQ::BandGain(0.0f));
    EXPECT_EQ(eq.GetHighTarget(), -EfxEQ::BandGain(1.0f));
    EXPECT_EQ(eq.GetMidTarget(), EfxEQ::BandGain(0.75f));
}

TEST(EfxEQ, UsesTheFixedCrossoversExactly)
{
    // Rows alternate low-pass and high-pass, with 1.0 stored as 16777216 and the feedback terms
    // negated. In the first row the numerator sums to 29552 and 16777216 - 32327505 + 15579842 is
    // 29553, hence unity gain at DC. The high-pass numerators sum to 1 and 0.
    const BiquadCoeffs expected[4] = {
        { { 7388, 14776, 7388, 32327505, -15579842 } },
        { { 16171141, -32342281, 16171141, 32327505, -15579842 } },
        { { 903582, 1807164, 903582, 19254371, -6091482 } },
        { { 10530767, -21061534, 10530767, 19254371, -6091482 } },
    };
    for (int i = 0; i < 4; ++i)
        expectCoefficients(EfxEQ::Crossover(i), expected[i], "crossover");
}

TEST(EfxEQ, BypassedPassesAndLowCutRemovesBass)
{
    EfxEQ eq;
    switchOn(eq, 0.5f, 0.5f, 0.5f);
    Stereo s = sine(8192, 100.0, 0.5);
    const Stereo input = s;
    run(eq, s);
    EXPECT_EQ(s.left, input.left);
    eq.UpdateParameters(0.0f, 0.5f, 0.5f); // low band -20 dB
    Stereo bass = sine(88200, 60.0, 0.5);
    run(eq, bass);
    // The earlier 100 Hz input serves as reference because it has the same amplitude as the bass
    // tone. The first second of output is skipped.
    const double db = 20.0 * std::log10(rms(bass.left, 44100, 44100) / rms(input.left, 0, 8192));
    EXPECT_LT(db, -12.0);
    Stereo treble = sine(44100, 10000.0, 0.5);
    const Stereo trebleIn = treble;
    run(eq, treble);
    EXPECT_NEAR(rms(treble.left, 22050, 22050), rms(trebleIn.left, 22050, 22050), 0.05);
}

TEST(EfxFilter, CookbookShapes)
{
    EfxFilter f;
    f.SetFilter(EfxFilter::kLowPass, 1000.0f, 0.7f - 0.2f, 0.5f);
    const int32_t* c = f.GetCoefficients();
    // Unity gain at DC: (b0 + b1 + b2) / (1 + a1 + a2) = 1.
    const double dc = (double(c[0]) + c[1] + c[2]) / (16777216.0 + c[3] + c[4]);
    EXPECT_NEAR(dc, 1.0, 1e-4);
    f.SetFilter(EfxFilter::kHighPass, 1000.0f, 0.5f, 0.5f);
    // A high-pass must block DC, so its numerator sums to zero. The 8 counts allow for rounding
    // three coefficients to integers.
    EXPECT_NEAR(double(f.GetCoefficients()[0]) + f.GetCoefficients()[1] + f.GetCoefficients()[2], 0.0, 8.0);
}
