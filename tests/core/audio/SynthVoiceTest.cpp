#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "StreamTestFiles.h"

#include "core/audio/sampler/RateAverager.h"
#include "core/audio/sampler/SampleData.h"
#include "core/audio/sampler/ScratchFollower.h"
#include "core/audio/sampler/SynthVoice.h"
#include "core/audio/sampler/VoiceGate.h"
#include "core/audio/stream/StreamEngineMgr.h"
#include "core/dsp/ModulationMath.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ScratchFolder.h"

using namespace zo::kesk;

namespace {

constexpr int32_t kOne = 1 << 24;

// An in-memory stereo sample whose frame i holds value(i) on both channels.
template <typename Value> std::unique_ptr<SampleData> makeSample(int64_t frames, Value value, int32_t channels = 2)
{
    auto sample = std::make_unique<SampleData>();
    EXPECT_TRUE(sample->Allocate(frames, 2, channels));
    std::vector<int16_t> data(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i)
        data[static_cast<size_t>(i)] = static_cast<int16_t>(value(i));
    sample->Append(data.data(), data.data(), static_cast<int32_t>(frames));
    sample->SetLength(frames);
    return sample;
}

// Renders a voice chunk by chunk (128 frames, as the engine does) into one
// long output from engine sample 0.
struct VoiceRig {
    std::vector<int32_t> scratchLeft = std::vector<int32_t>(4096), scratchRight = std::vector<int32_t>(4096);
    std::vector<int32_t> workLeft = std::vector<int32_t>(4096), workRight = std::vector<int32_t>(4096);
    std::vector<int32_t> outLeft, outRight;
    std::atomic<int64_t> position { 0 }, time { 0 };
    int64_t rendered = 0;
    float jogVelocity = 0.0f;
    std::vector<int64_t> reports;

    void render(SynthVoice& voice, int64_t frames)
    {
        outLeft.resize(static_cast<size_t>(rendered + frames));
        outRight.resize(static_cast<size_t>(rendered + frames));
        for (int64_t done = 0; done < frames; done += 128) {
            VoiceRenderContext c;
            c.scratchLeft = scratchLeft.data();
            c.scratchRight = scratchRight.data();
            c.workLeft = workLeft.data();
            c.workRight = workRight.data();
            c.outLeft = outLeft.data() + rendered;
            c.outRight = outRight.data() + rendered;
            c.frames = std::min<int64_t>(128, frames - done);
            c.time = c.gridTime = rendered;
            c.positionReport = &position;
            c.timeReport = &time;
            c.jogVelocity = jogVelocity;
            c.jogScale = 1.6f;
            voice.Render(c);
            reports.push_back(position.load());
            rendered += c.frames;
        }
    }
    float left(int64_t i) const { return static_cast<float>(outLeft[static_cast<size_t>(i)]) / kOne; }
};

NoteEvent resampledNote(int64_t start, float rate, bool preRoll)
{
    NoteEvent note;
    note.start = start;
    note.resampled = true;
    note.rate = rate;
    note.preRoll = preRoll;
    return note;
}

} // namespace

TEST(SynthVoice, PreRolledNoteLandsItsFirstFrameOnTheStartSample)
{
    auto sample = makeSample(20000, [](int64_t i) { return 1000 + (i % 100); });
    SynthVoice voice;
    voice.SetSample(sample.get());
    voice.Start(resampledNote(1000, 1.0f, true));
    ASSERT_TRUE(voice.IsActive());
    EXPECT_EQ(voice.GetStartTime(), 1000 - 255);

    VoiceRig rig;
    rig.render(voice, 2048);
    // Silence (the pre-roll reads before the file) up to the start sample.
    for (int64_t i = 0; i < 1000; ++i)
        ASSERT_EQ(rig.outLeft[static_cast<size_t>(i)], 0) << i;
    // Frame k of the file plays at engine sample 1000 + k, at full gate gain.
    for (int64_t k = 0; k < 600; k += 37)
        EXPECT_NEAR(rig.outLeft[static_cast<size_t>(1000 + k)], (1000 + k % 100) * 512, 600) << k;
}

TEST(SynthVoice, RateTwoPreRollStartsEarlyAndRaisesReports)
{
    auto sample = makeSample(40000, [](int64_t) { return 1000; });
    SynthVoice voice;
    voice.SetSample(sample.get());
    NoteEvent note = resampledNote(1280, 2.0f, true);
    note.startPosition = 5000;
    voice.Start(note);
    EXPECT_EQ(voice.GetStartTime(), 1280 - 255);
    int64_t position = 0;
    voice.GetPosition(position);

    VoiceRig rig;
    rig.render(voice, 1152); // chunk 8 (1024..1151) holds the start
    // The pre-roll starts 2 x 255 frames before 5000, so that frame 5000
    // sounds at the start sample; the first rendered chunk reads 2 x 127
    // frames (plus the interpolator's frame) and reports raised by the
    // pre-roll still to travel.
    const int64_t travelled = 255;
    const int64_t raw = 5000 - 510 + travelled;
    EXPECT_EQ(rig.reports.back(), raw + (255 - travelled > 0 ? 255 - travelled : 0));
    rig.render(voice, 128);
    EXPECT_GT(rig.reports.back(), rig.reports[rig.reports.size() - 2]);
}

TEST(SynthVoice, StopInsideAChunkFadesOutOver255Samples)
{
    auto sample = makeSample(20000, [](int64_t) { return 16384; });
    SynthVoice voice;
    voice.SetSample(sample.get());
    NoteEvent note = resampledNote(0, 1.0f, false);
    note.stop = 1000;
    voice.Start(note);
    VoiceRig rig;
    rig.render(voice, 2048);
    EXPECT_NEAR(rig.left(999), 0.5f, 0.01f);
    EXPECT_GT(rig.left(1100), 0.1f);
    EXPECT_LT(rig.left(1100), 0.45f);
    EXPECT_EQ(rig.outLeft[1255], 0);
    EXPECT_EQ(rig.outLeft[1800], 0);
    EXPECT_FALSE(voice.IsActive());
}

TEST(SynthVoice, ReleaseBeforeSoundingEndsSilently)
{
    auto sample = makeSample(4000, [](int64_t) { return 16384; });
    SynthVoice voice;
    voice.SetSample(sample.get());
    voice.Start(resampledNote(512, 1.0f, false));
    voice.Release(0);
    VoiceRig rig;
    rig.render(voice, 1024);
    EXPECT_FALSE(voice.IsActive());
    for (int32_t s : rig.outLeft)
        ASSERT_EQ(s, 0);
}

TEST(SynthVoice, RefusesBadRatesAndWorksWithoutASample)
{
    auto sample = makeSample(4000, [](int64_t) { return 100; });
    for (float rate : { 0.0f, -1.0f, NAN, INFINITY }) {
        SynthVoice voice;
        voice.SetSample(sample.get());
        voice.Start(resampledNote(0, rate, false));
        EXPECT_FALSE(voice.IsActive()) << rate;
    }
    SynthVoice empty;
    empty.Start(resampledNote(0, 1.0f, false));
    EXPECT_FALSE(empty.IsActive());
}

TEST(SynthVoice, PatternSlotsCrossfadeAndFadeAtThePatternEnd)
{
    auto sample = makeSample(4000, [](int64_t) { return 16384; });
    SynthVoice voice;
    voice.SetSample(sample.get());
    SynthPatch patch;
    patch.patternLength = 1000;
    patch.segments[0] = { 0, 0 };
    patch.segments[1] = { 1000, 1000 };
    voice.Configure(patch);
    NoteEvent note;
    voice.Start(note);
    VoiceRig rig;
    rig.render(voice, 2048);
    // Inside the slot the tail fade and the head fade add up to unity.
    EXPECT_NEAR(rig.left(300), 0.5f, 0.01f);
    EXPECT_NEAR(rig.left(700), 0.5f, 0.01f);
    // The pattern's last 255 frames fade to 0, and the repeat fades back in.
    EXPECT_LT(rig.left(999), 0.01f);
    EXPECT_NEAR(rig.left(872), 0.25f, 0.02f);
    EXPECT_LT(rig.left(1000), 0.02f);
    EXPECT_NEAR(rig.left(1300), 0.5f, 0.01f);
}

TEST(SynthVoice, ScratchFollowsTheJogAndFadesBelowTheThreshold)
{
    auto sample = makeSample(40000, [](int64_t i) { return static_cast<int16_t>(8000 * std::sin(i * 0.01)); });
    SynthVoice voice;
    voice.SetSample(sample.get());
    voice.SetScratch(true, 0, 0);
    voice.SetFollowJog(true);
    NoteEvent note;
    note.scratch = true;
    note.startPosition = 10000;
    voice.Start(note);

    VoiceRig rig;
    rig.jogVelocity = 1.0f;
    rig.render(voice, 1280);
    int64_t position = 0;
    EXPECT_TRUE(voice.GetPosition(position));
    EXPECT_NEAR(static_cast<double>(position), 10000 + 1280, 16);
    float rate = 0.0f;
    EXPECT_TRUE(voice.GetScratchRate(rate));
    EXPECT_FLOAT_EQ(rate, 1.0f);

    rig.jogVelocity = 0.1f; // between 0.03 and 0.2: the low-pass sits at its 0.2 knob
    rig.render(voice, 128 * 12); // the cutoff moves one octave per block
    EXPECT_NEAR(voice.GetFilterCutoff(), interpolateLog(0.2f, 20.0f, 20000.0f), 1.0f);

    // Below 0.03 the voice is faded to silence; what is left is the fixed-point
    // low-pass settling (below -72 dB).
    rig.jogVelocity = 0.01f;
    rig.render(voice, 128 * 10);
    for (int64_t i = rig.rendered - 128; i < rig.rendered; ++i)
        ASSERT_LE(std::abs(rig.outLeft[static_cast<size_t>(i)]), kOne / 4096) << i;
}

TEST(VoiceGate, OpensHoldsAndCloses)
{
    VoiceGate gate;
    std::vector<int32_t> left(512, kOne), right(512, kOne);
    gate.Open();
    gate.Process(left.data(), right.data(), 256);
    EXPECT_EQ(gate.state, VoiceGate::kOpen);
    EXPECT_EQ(left[0], 0);
    EXPECT_GT(left[255], kOne - kOne / 64);

    gate.SetGain(0.5f); // pending while open: the next block glides to it
    EXPECT_TRUE(gate.gainPending);
    std::fill(left.begin(), left.end(), kOne);
    gate.Process(left.data(), right.data(), 256);
    EXPECT_NEAR(static_cast<double>(left[255]) / kOne, 0.5, 0.01);

    gate.Close(100);
    std::fill(left.begin(), left.end(), kOne);
    gate.Process(left.data(), right.data(), 512);
    EXPECT_NEAR(static_cast<double>(left[99]) / kOne, 0.5, 0.01);
    EXPECT_EQ(left[100 + 128], 0);
    EXPECT_TRUE(gate.IsClosed());

    VoiceGate loud;
    loud.SetGain(7.0f); // limited to unity
    EXPECT_EQ(loud.target, 0x7fff);
    loud.SetGain(NAN);
    EXPECT_TRUE(loud.IsMuted());
}

TEST(RateAverager, AddsTheAverageDifferenceOfEachFullBlock)
{
    RateAverager averager(4);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(averager.Push(1.5f, 1.0f), 1.0f); // kept until the block is full
    EXPECT_FLOAT_EQ(averager.Push(1.5f, 1.0f), 1.5f);
    EXPECT_FLOAT_EQ(averager.Push(0.0f, 2.0f), 2.5f);
}

TEST(ScratchFollower, SpringFollowsAPushAndComesToRest)
{
    ScratchFollower follower;
    EXPECT_NEAR(follower.k1, 0.04837491f, 1e-6f);
    EXPECT_NEAR(follower.velocityLimit, 23.21995f, 1e-3f);
    follower.SetMode(2);
    follower.Push(true, 441.0f / 44100.0f / 12.0f);
    float peak = 0.0f;
    for (int i = 0; i < 400; ++i)
        peak = std::max(peak, follower.Step(0.0f));
    EXPECT_GT(peak, 0.0f);
    EXPECT_NEAR(follower.Step(0.0f), 0.0f, 1e-3f);
    follower.SetMode(0);
    follower.snap = true;
    EXPECT_FLOAT_EQ(follower.Step(0.7f), 0.7f);
    EXPECT_NEAR(follower.Step(0.0f), 0.7f - follower.slewStep, 1e-6f);
}

// A deck's voice started while its streamer has not loaded the track's start
// yet (its reads held, as a worker running late on a loaded machine) stays
// silent with its position held, and once the stream holds its start plays
// the track from the first frame on, with neither a skip nor a hole. Before,
// it played silence in place of what it missed and went on from there.
TEST(SynthVoice, StartedBeforeItsStreamIsReadyPlaysFromTheFirstFrame)
{
    ScratchFolder folder;
    StreamEngineMgr& streams = StreamEngineMgr::Global();
    streams.Start();
    constexpr uint32_t kWave = 9;
    constexpr int64_t kFrames = 20 * 2200;
    const std::vector<int16_t> ramp = stream_test::rampFrames(kFrames);
    const std::string path = folder / "ramp.wav";
    stream_test::writeWave(path, ramp);
    streams.OpenDeckWave(zo::vekit::String(path), kWave, false);
    ASSERT_TRUE(stream_test::waitFor([&] { return streams.DeckStreamersCaughtUp(); }));
    streams.HoldDeckReads(true);

    SampleData sample(static_cast<int32_t>(kWave));
    sample.SetStreamed(true);
    sample.SetLength(kFrames);
    SynthVoice voice;
    voice.SetSample(&sample);
    voice.SetOutput(0);
    constexpr int64_t kStart = 1000;
    voice.Start(resampledNote(kStart, 1.0f, true)); // pre-rolled: the gate is open at the first frame
    VoiceRig rig;
    rig.outLeft.reserve(16384);
    rig.outRight.reserve(16384);
    rig.reports.reserve(256);
    {
        // Waiting asks the stream again, as the audio thread may.
        testing_support::AllocationGuard guard;
        rig.render(voice, 4096); // the stream holds nothing yet
        EXPECT_EQ(guard.count(), 0u);
        EXPECT_EQ(guard.lockCount(), 0u);
    }
    for (int64_t i = 0; i < rig.rendered; ++i)
        ASSERT_EQ(rig.outLeft[static_cast<size_t>(i)], 0) << i;
    streams.HoldDeckReads(false);
    ASSERT_TRUE(stream_test::waitFor([&] { return streams.DeckStreamersCaughtUp(); }));
    rig.render(voice, 8192);

    int64_t first = 0;
    while (first < rig.rendered && rig.outLeft[static_cast<size_t>(first)] == 0)
        ++first;
    ASSERT_LT(first, rig.rendered) << "the voice never sounded";
    EXPECT_GE(first, 4096);
    // Frame k of the file plays at first + k (a frame apart is 1536 units).
    for (int64_t k = 0; k < 6000; ++k) {
        ASSERT_NEAR(rig.outLeft[static_cast<size_t>(first + k)], ramp[static_cast<size_t>(k) * 2] * 512, 600)
            << "file frame " << k << " at output sample " << first + k;
    }
    streams.Stop();
}
