/*
 * Drives the sampler through an offline audio device, so that time moves by explicit renders and
 * most results can be checked to the sample. The tests share one path: load a sample into a slot,
 * add an instrument that plays that slot, fill a NoteEvent, call NoteOn, then render. NoteOn
 * writes the serial and any limited fields back into the event, and that serial is the key for
 * later position and scratch rate lookups. Note times are absolute engine samples, hence the
 * offsets from f.now(). A release takes effect while rendering, so voices are counted after a few
 * more buffers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "SamplerFixture.h"
#include "StreamTestFiles.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/audio/recording/MixRecorder.h"
#include "core/audio/sampler/SampleData.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/sampler/SynthInstrument.h"
#include "core/audio/sampler/SynthVoice.h"
#include "core/audio/stream/StreamEngineMgr.h"
#include "core/audio/stream/WaveFile.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/IControlCallback.h"
#include "vekit/base/RealtimeLog.h"

using namespace zo::kesk;
using zo::platform::audio::OfflineAudioDevice;
using zo::platform::audio::OfflineAudioDriver;
using zo::platform::audio::OfflineDeviceConfig;

namespace {

// Gives interleaved stereo, so the vector holds twice as many values as frames: 1000 frames make
// 2000 values.
std::vector<int16_t> constantFrames(int64_t frames, int16_t value = 8000)
{
    // The parentheses matter: with braces the size and the value would be taken as a list of two
    // elements.
    return std::vector<int16_t>(static_cast<size_t>(frames) * 2, value);
}

// Stands in for the controller and reports a jog state that the test fills in beforehand. The
// engine is given a bare pointer to it, so the bridge has to be detached before it goes out of
// scope.
class JogBridge : public IControlCallback {
public:
    bool getJogState(int deck, JogState& out) override
    {
        // For another deck the call reports failure and leaves out untouched.
        if (deck != 0)
            return false;
        out = state;
        return true;
    }
    JogState state;
};

} // namespace

// The asset id decides whether a slot is shared. Two loads with the same id return the same slot,
// while loads of the same file without an id get a new slot each time.
TEST(SynthEngine, LoadSampleReusesSlotsById)
{
    SamplerFixture f;
    const auto frames = stream_test::rampFrames(10000);
    const uint32_t first = f.load("a.wav", frames, true, AssetResID(5, 1));
    const uint32_t again = f.load("a.wav", frames, true, AssetResID(5, 1));
    EXPECT_EQ(first, again);
    const uint32_t copy1 = f.load("a.wav", frames, true);
    const uint32_t copy2 = f.load("a.wav", frames, true);
    EXPECT_NE(copy1, first);
    EXPECT_NE(copy1, copy2);
    SampleData* sample = f.sampler().GetSample(first);
    ASSERT_NE(sample, nullptr);
    EXPECT_TRUE(sample->IsStreamed());
    EXPECT_EQ(sample->GetLength(), 10000);

    // A file that does not exist makes the load return false, so a caller must not go on to use
    // outSlot.
    SampleLoadRequest missing;
    missing.path = zo::vekit::String(f.folder / "missing.wav");
    EXPECT_FALSE(f.sampler().LoadSample(missing));
}

// An override block that claims more markers than its fixed array holds must have its count cut to
// kMaxMarkers, or later loops over the markers would run past the array. The other overrides still
// count: 16 beats come back in outBeats.
TEST(SynthEngine, LoadSampleLimitsOverrideMarkers)
{
    SamplerFixture f;
    auto overrides = std::make_unique<SampleInfo>();
    overrides->markerCount = 5000; // more than the block holds
    overrides->beatCount = 16;
    stream_test::writeWave(f.folder / "m.wav", constantFrames(1000));
    SampleLoadRequest request;
    request.path = zo::vekit::String(f.folder / "m.wav");
    // The request keeps a plain pointer, so the override block must stay alive until LoadSample
    // returns.
    request.overrides = overrides.get();
    ASSERT_TRUE(f.sampler().LoadSample(request));
    EXPECT_EQ(request.outBeats, 16u);
    EXPECT_EQ(f.sampler().GetSample(request.outSlot)->GetInfo().markerCount, SampleInfo::kMaxMarkers);
}

TEST(SynthEngine, StreamedNoteLandsOnItsStartSample)
{
    SamplerFixture f;
    std::vector<int16_t> frames(2 * 20000);
    for (size_t i = 0; i < 20000; ++i)
        frames[2 * i] = frames[2 * i + 1] = static_cast<int16_t>(1000 + i);
    const uint32_t slot = f.load("t.wav", frames, true);
    const uint32_t instrument = f.addInstrument({ static_cast<int32_t>(slot) });

    // Deck A's send to the master is opened (it starts silent) and has glided.
    f.engine.SetTrackVolume(0, true, 1.0f, 1.0f);
    f.render(2);
    // Read after the warm-up renders, because the note's start is an absolute time. The captured
    // output also begins here, so the start sample sits at index 3000 of left.
    const int64_t base = f.now();
    NoteEvent note;
    note.instrument = instrument;
    note.start = base + 3000;
    note.resampled = true;
    note.rate = 1.0f;
    note.preRoll = true;
    note.prefetch = true;
    f.sampler().NoteOn(note);
    EXPECT_EQ(note.serial, 1);
    // The prefetch lands before the note plays (the offline render outruns
    // the streamer): this thread renders, so it may read as the audio thread.
    const auto wave = static_cast<uint32_t>(f.sampler().GetSample(slot)->GetWaveId());
    std::vector<int32_t> head(4400);
    // Polls the stream itself until a read of the first 4400 frames succeeds. Rendering earlier
    // could reach the note before its data has arrived.
    ASSERT_TRUE(stream_test::waitFor([&] {
        return StreamEngineMgr::Global().ReadSamples(
            wave, 0, static_cast<int64_t>(head.size()), false, 0, head.data(), false, 1.0f);
    })) << "the streamer never loaded the file's start";

    std::vector<int64_t> left;
    f.render(20, &left, 2);
    const size_t t = static_cast<size_t>(note.start - base);
    // Silence on the sample before and sound on the sample itself pin the start to exactly one
    // position.
    EXPECT_EQ(left[t - 1], 0);
    // Asserted rather than expected, because left[t] is the divisor below. File frame 0 holds
    // 1000, so at k = 500 the output should be 1500 / 1000 = 1.5 times left[t]. Comparing ratios
    // keeps the check independent of the gain on the way to the output.
    ASSERT_NE(left[t], 0);
    // Frame k of the file plays at t + k: the ratio follows the ramp.
    for (size_t k : { 100, 500, 1500 })
        EXPECT_NEAR(static_cast<double>(left[t + k]) / left[t], (1000.0 + k) / 1000.0, 0.002) << k;
}

TEST(SynthEngine, FullPoolLogsOncePerZoneAndPlaysNothing)
{
    testing_support::LogCapture log;
    SamplerFixture f;
    const uint32_t slot = f.load("p.wav", constantFrames(1000), false);
    const uint32_t one = f.addInstrument({ static_cast<int32_t>(slot) });
    // The same slot is listed twice to give this instrument two zones, so that one note asks for
    // two voices.
    const uint32_t two = f.addInstrument({ static_cast<int32_t>(slot), static_cast<int32_t>(slot) });
    for (int i = 0; i < SynthEngine::kVoiceCount; ++i) {
        NoteEvent note;
        note.instrument = one;
        // The start lies far ahead, yet the note takes its voice at once, as the count of 256
        // below shows.
        note.start = f.now() + 100000;
        f.sampler().NoteOn(note);
    }
    EXPECT_EQ(f.activeVoices().size(), 256u);
    log.take();
    NoteEvent extra;
    extra.instrument = two;
    f.sampler().NoteOn(extra);
    // One line for each of the two zones that found no voice.
    EXPECT_EQ(log.count("GetFreeVoice - NO VOICES AVAILABLE"), 2);
    // The 256 notes that filled the pool took serials 1 to 256.
    EXPECT_EQ(extra.serial, 257); // the note still takes a serial

    NoteEvent empty;
    empty.instrument = 900; // no instrument there: no serial
    f.sampler().NoteOn(empty);
    EXPECT_EQ(empty.serial, 0);

    // NoteOffAll at once releases every voice; rendering ends them.
    f.sampler().NoteOffAll(0, -1);
    f.render(4);
    EXPECT_TRUE(f.activeVoices().empty());
}

// An idle engine holds no voices: they are made a block at a time on the
// thread that starts the notes, a note on a fresh engine plays from the first
// buffer after it, and voices that have ended are used again before a new
// block is made.
TEST(SynthEngine, MakesVoicesABlockAtATimeAsNotesNeedThem)
{
    SamplerFixture f;
    const uint32_t slot = f.load("v.wav", constantFrames(100000), false);
    const uint32_t instrument = f.addInstrument({ static_cast<int32_t>(slot) });
    f.render(2);
    EXPECT_EQ(f.sampler().VoicesMade(), 0);
    EXPECT_EQ(f.sampler().GetVoice(0), nullptr);

    // Starts the given number of notes and returns the serial of the last one. No stop time is
    // set, so the voices stay taken until NoteOffAll.
    auto hold = [&](int notes) {
        int32_t serial = 0;
        for (int i = 0; i < notes; ++i) {
            NoteEvent note;
            note.instrument = instrument;
            note.resampled = true;
            f.sampler().NoteOn(note);
            serial = note.serial;
        }
        return serial;
    };
    const int32_t first = hold(1);
    EXPECT_EQ(f.sampler().VoicesMade(), SynthEngine::kVoiceBlock);
    // The first buffer after the note plays it.
    f.render(1);
    int64_t position = 0;
    ASSERT_TRUE(f.sampler().GetVoicePosition(first, position));
    EXPECT_GT(position, 0);

    // With the first note still held this makes kVoiceBlock + 1 notes, one more than the first
    // block can serve, so a second block has to appear.
    hold(SynthEngine::kVoiceBlock);
    EXPECT_EQ(f.sampler().VoicesMade(), 2 * SynthEngine::kVoiceBlock);
    EXPECT_EQ(f.activeVoices().size(), static_cast<size_t>(SynthEngine::kVoiceBlock + 1));

    f.sampler().NoteOffAll(0, -1);
    f.render(4);
    ASSERT_TRUE(f.activeVoices().empty());
    // Fits the two existing blocks exactly. An unchanged count proves that the ended voices were
    // taken again, and the single note after it then forces the third block.
    hold(2 * SynthEngine::kVoiceBlock);
    EXPECT_EQ(f.sampler().VoicesMade(), 2 * SynthEngine::kVoiceBlock);
    hold(1);
    EXPECT_EQ(f.sampler().VoicesMade(), 3 * SynthEngine::kVoiceBlock);
}

TEST(SynthEngine, BadNoteFieldsAreRefusedOrLimited)
{
    testing_support::LogCapture log;
    SamplerFixture f;
    const uint32_t slot = f.load("b.wav", constantFrames(1000), false);
    const uint32_t instrument = f.addInstrument({ static_cast<int32_t>(slot) });
    // NaN is tried as well as a negative rate because it fails every ordered comparison: a plain
    // check for rate < 0 would let it through. A refused note keeps serial 0.
    for (float rate : { -1.0f, NAN }) {
        NoteEvent note;
        note.instrument = instrument;
        note.resampled = true;
        note.rate = rate;
        f.sampler().NoteOn(note);
        EXPECT_EQ(note.serial, 0);
    }
    EXPECT_EQ(log.count("refused"), 2);
    // Out-of-range values other than the rate do not refuse the note. They are limited and written
    // back into the event, so key 300 becomes 127 and a destination length of -5 becomes 0.
    NoteEvent loud;
    loud.instrument = instrument;
    loud.key = 300;
    loud.velocity = 900;
    loud.sliceSourceLength = int64_t(1) << 50;
    loud.sliceDestinationLength = -5;
    f.sampler().NoteOn(loud);
    EXPECT_EQ(loud.key, 127u);
    EXPECT_EQ(loud.velocity, 127u);
    EXPECT_EQ(loud.sliceDestinationLength, 0);
    // Several fields were limited, but the note logs a single line.
    EXPECT_EQ(log.count("limited"), 1);
    f.render(2);
}

// A patch with a voice count reserves a group of voices for its instrument, and there is room for
// eight groups. The ninth instrument gets an error in the log instead of a group.
TEST(SynthEngine, NinthVoiceGroupIsRefused)
{
    testing_support::LogCapture log;
    SamplerFixture f;
    const uint32_t slot = f.load("g.wav", constantFrames(1000), false);
    SynthPatch pooled;
    pooled.voiceCount = 2;
    for (int i = 0; i < 8; ++i)
        f.addInstrument({ static_cast<int32_t>(slot) }, pooled);
    EXPECT_EQ(log.count("Unable to allocate Voice Pool"), 0);
    f.addInstrument({ static_cast<int32_t>(slot) }, pooled);
    EXPECT_EQ(log.count("SynthEngine ERROR: Unable to allocate Voice Pool"), 1);
    int reserved = 0;
    for (int i = 0; i < f.sampler().VoicesMade(); ++i)
        reserved += f.sampler().GetVoice(i)->IsReserved();
    // Eight groups of two voices. The refused ninth must not leave voices reserved behind it.
    EXPECT_EQ(reserved, 16);

    SynthPatch huge;
    huge.voiceCount = 100;
    // Makes room first, as eight pooled instruments are already at the limit. The next one then
    // shows the limit on the size of a group: 100 voices become 32.
    f.sampler().UnloadInstrument(0);
    f.addInstrument({ static_cast<int32_t>(slot) }, huge);
    EXPECT_EQ(log.count("limited to 32"), 1);
}

TEST(SynthEngine, FullPooledGroupStealsTheLongestReleasedVoice)
{
    testing_support::LogCapture log;
    SamplerFixture f;
    const uint32_t slot = f.load("s.wav", constantFrames(1000), false);
    SynthPatch pooled;
    pooled.voiceCount = 2;
    pooled.ampEnvelopeOn = true;
    pooled.ampEnvelope = { 0.0f, 0.0f, 0.0f, 1.0f, 1.0f }; // a 10 s release keeps released voices sounding
    const uint32_t instrument = f.addInstrument({ static_cast<int32_t>(slot) }, pooled);

    NoteEvent first;
    first.instrument = instrument;
    // The first note is released early in the renders below, while the second has no stop time.
    // That leaves one released and one held voice to choose between.
    first.stop = f.now() + 300;
    f.sampler().NoteOn(first);
    NoteEvent second;
    second.instrument = instrument;
    f.sampler().NoteOn(second);
    f.render(4);
    // A released voice that still sounds counts as active, so the group of two is full and the
    // third note has to steal.
    ASSERT_EQ(f.activeVoices().size(), 2u);

    zo::logger::RealtimeLog::drain();
    log.take();
    NoteEvent third;
    third.instrument = instrument;
    f.sampler().NoteOn(third);
    f.render(1);
    zo::logger::RealtimeLog::drain();
    EXPECT_TRUE(log.waitFor("Stealing voice release length = ", std::chrono::seconds(2)));
    // The stolen voice is the first note's (released at +300).
    int64_t position = 0;
    // Positions are looked up by serial. The stolen voice now answers to the third note's serial,
    // so the first note's serial finds nothing, while the held second note is left alone.
    EXPECT_TRUE(f.sampler().GetVoicePosition(third.serial, position));
    EXPECT_FALSE(f.sampler().GetVoicePosition(first.serial, position));
    EXPECT_TRUE(f.sampler().GetVoicePosition(second.serial, position));
}

TEST(SynthEngine, StreamedGroupRetunesAndFallsBackToTheHeldNote)
{
    SamplerFixture f;
    const uint32_t slot = f.load("r.wav", constantFrames(100000), false);
    SynthPatch streamed;
    streamed.streamed = true;
    const uint32_t instrument = f.addInstrument({ static_cast<int32_t>(slot) }, streamed);
    SynthVoice* voice = nullptr;
    // A streamed patch reserves a voice for its instrument. The test keeps a pointer to it, since
    // the notes below are expected to share this one voice.
    for (int i = 0; i < f.sampler().VoicesMade() && !voice; ++i) {
        if (f.sampler().GetVoice(i)->IsReserved())
            voice = f.sampler().GetVoice(i);
    }
    ASSERT_NE(voice, nullptr);

    NoteEvent held;
    held.instrument = instrument;
    held.key = 60;
    f.sampler().NoteOn(held);
    f.render(2);
    ASSERT_TRUE(voice->IsActive());
    EXPECT_EQ(voice->GetSerial(), held.serial);
    const int64_t startTime = voice->GetStartTime();

    NoteEvent second;
    second.instrument = instrument;
    second.key = 64;
    // Starts inside the next single render and stops within the four renders after it, while the
    // first note is held throughout.
    second.start = f.now() + 10;
    second.stop = f.now() + 1000;
    f.sampler().NoteOn(second);
    f.render(1);
    EXPECT_EQ(voice->GetSerial(), second.serial);
    // The two exp2(-9/12) factors cancel and leave 2^(4/12), about 1.26: key 64 lies four
    // semitones above key 60, which plays at 1.0.
    EXPECT_NEAR(voice->GetRate(), std::exp2(4.0 / 12.0) / std::exp2(-9.0 / 12.0) * std::exp2(-9.0 / 12.0), 1e-4);
    EXPECT_EQ(voice->GetStartTime(), 0); // retriggered in place, the position kept
    (void)startTime;

    f.render(4); // the second note ends: the held note plays again
    EXPECT_TRUE(voice->IsActive());
    EXPECT_EQ(voice->GetSerial(), held.serial);
    EXPECT_NEAR(voice->GetRate(), 1.0, 1e-4);

    f.sampler().NoteOffAll(f.now() + 10, instrument); // the last held note: released at once
    f.render(3);
    EXPECT_FALSE(voice->IsActive());
}

TEST(SynthEngine, PurgeKeepsSamplesThatVoicesStillPlay)
{
    SamplerFixture f;
    const uint32_t slot = f.load("u.wav", constantFrames(50000), true);
    const uint32_t instrument = f.addInstrument({ static_cast<int32_t>(slot) });
    NoteEvent note;
    note.instrument = instrument;
    note.resampled = true;
    f.sampler().NoteOn(note);
    f.render(2);
    ASSERT_EQ(f.activeVoices().size(), 1u);

    // Unloading does not stop the voice: the purge must keep its sample.
    f.sampler().UnloadInstrument(instrument);
    f.sampler().PurgeUnused();
    EXPECT_NE(f.sampler().GetSample(slot), nullptr);
    f.render(4); // renders from the sample (ASan reports a use after free otherwise)

    f.sampler().NoteOffAll(0, -1);
    f.render(4);
    EXPECT_TRUE(f.activeVoices().empty());
    // With the voice ended and the instrument unloaded nothing uses the sample any more, so the
    // same call that kept it before now frees it.
    f.sampler().PurgeUnused();
    EXPECT_EQ(f.sampler().GetSample(slot), nullptr);
}

TEST(SynthEngine, ScratchVoiceFollowsTheDeckJog)
{
    SamplerFixture f;
    const uint32_t slot = f.load("j.wav", constantFrames(100000), false);
    const uint32_t instrument = f.addInstrument({ static_cast<int32_t>(slot) });
    JogBridge bridge;
    bridge.state.touched = true;
    bridge.state.velocity = 0.75f;
    f.engine.SetControlBridge(&bridge);
    NoteEvent note;
    note.instrument = instrument;
    note.scratch = true;
    note.startPosition = 20000;
    f.sampler().NoteOn(note);
    f.render(4);
    float rate = 0.0f;
    ASSERT_TRUE(f.sampler().GetScratchRate(note.serial, rate));
    EXPECT_FLOAT_EQ(rate, 0.75f);
    int64_t position = 0;
    f.sampler().GetVoicePosition(note.serial, position);
    // The four renders cover 1024 frames, and at the jog's velocity of 0.75 the voice moves 768
    // source frames, from 20000 to about 20768.
    EXPECT_NEAR(static_cast<double>(position), 20000 + 0.75 * 1024, 8);
    // The bridge was declared after the fixture and is destroyed before it, so the engine would
    // otherwise hold a dangling pointer while it shuts down.
    f.engine.SetControlBridge(nullptr);
}

// Loads the render path with filtered, modulated and resampled voices and a running recording,
// then counts what the audio callback allocates and locks.
TEST(SynthEngine, RenderAllocatesAndLocksNothing)
{
    SamplerFixture f;
    const uint32_t slot = f.load("n.wav", constantFrames(100000), false);
    SynthPatch patch;
    patch.filterOn = true;
    patch.filterType = 1;
    patch.cutoff = 0.5f;
    patch.routeCount = 0;
    patch.AddModulationRoute({ 3, 0, 3, 0.3f, 0.0f, false, false });
    const uint32_t instrument = f.addInstrument({ static_cast<int32_t>(slot) }, patch);
    for (int i = 0; i < 8; ++i) {
        NoteEvent note;
        note.instrument = instrument;
        note.resampled = true;
        // Gives eight different rates, from 0.5 up to 2.25.
        note.rate = 0.5f + 0.25f * i;
        note.preRoll = true;
        f.sampler().NoteOn(note);
    }
    uint32_t recording = 0;
    ASSERT_TRUE(
        f.sampler().StartRecordingSample(0, AssetResID(9, 10), zo::vekit::String(f.folder / "rec.wav"), 2, recording));
    f.engine.recordOutput = true;
    f.sampler().BeginRecording(f.now());
    // Lets the notes and the recording start before counting begins, so that one-off work at the
    // start is not measured.
    f.render(2);
    {
        // The device is looked up (under the driver's lock) before the guard.
        OfflineAudioDevice* device = f.driver().device();
        // Counts for as long as it lives, so the block holds little besides the render. The check
        // on activeVoices, which builds a container, stays outside.
        testing_support::AllocationGuard guard;
        device->render(20);
        EXPECT_EQ(guard.count(), 0u);
        // Lock counts mean something only in builds that count them; allocations are checked in
        // every build.
        if (testing_support::locksAreCounted()) {
            EXPECT_EQ(guard.lockCount(), 0u);
        }
    }
    EXPECT_GE(f.activeVoices().size(), 8u);
    EXPECT_TRUE(f.sampler().GetRecorder()->HasStarted());
    f.sampler().StopRecording();
    f.render(1);
}

// Notes set up on the main thread while another thread renders: voices and
// pending notes are published by their flags (clean under ThreadSanitizer).
TEST(SynthEngine, NotesSetUpWhileRendering)
{
    SamplerFixture f;
    const uint32_t slot = f.load("c.wav", constantFrames(50000), false);
    const uint32_t plain = f.addInstrument({ static_cast<int32_t>(slot) });
    SynthPatch pooled;
    pooled.voiceCount = 4;
    const uint32_t grouped = f.addInstrument({ static_cast<int32_t>(slot) }, pooled);
    OfflineAudioDevice* device = f.driver().device();
    std::atomic<bool> done { false };
    // The thread uses the fixture's device and the local flag by reference, so it must be joined
    // before either goes away. An ASSERT added between here and the join would return early and
    // end the program, because a thread that is still joinable may not be destroyed.
    std::thread audio([&] {
        while (!done.load())
            device->render(1);
    });
    for (int i = 0; i < 300; ++i) {
        NoteEvent note;
        // Odd turns use the plain instrument and even turns the pooled one. Its 150 notes compete
        // for four voices, so voices are also taken over while the other thread renders.
        note.instrument = i % 2 ? plain : grouped;
        note.resampled = true;
        note.rate = 1.0f + 0.01f * static_cast<float>(i % 7);
        note.stop = f.now() + 2000;
        f.sampler().NoteOn(note);
        f.sampler().SetPlayRate(plain, 1.2f);
        int64_t position = 0;
        f.sampler().GetVoicePosition(note.serial, position);
        // Releases everything on every fiftieth turn, six times in all, so that mass release also
        // runs against the renderer.
        if (i % 50 == 49)
            f.sampler().NoteOffAll(0, -1);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    done = true;
    // From here on this thread is the only one that renders, which f.render below relies on.
    audio.join();
    f.sampler().NoteOffAll(0, -1);
    f.render(4);
    EXPECT_TRUE(f.activeVoices().empty());
}
