#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TestEffect.h"
#include "core/audio/engine/AudioTrack.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/RealtimeLog.h"

using namespace zo::kesk;
using testing_support::TestEffect;

namespace {

std::vector<std::string> callNames(const TestEffect& e)
{
    return { e.calls.begin(), e.calls.end() };
}

void fill(AudioTrack& track, int frames, int32_t value)
{
    int32_t *l, *r;
    ASSERT_TRUE(track.GetBuffers(&l, &r, frames));
    for (int i = 0; i < frames; ++i)
        l[i] = r[i] = value;
}

int32_t leftAt(AudioTrack& track, int index)
{
    int32_t *l, *r;
    const bool silent = track.IsSilent();
    track.GetBuffers(&l, &r, 1);
    if (silent)
        track.Clear(0); // GetBuffers cleared the flag; keep it as it was
    return l[index];
}

} // namespace

TEST(AudioTrack, QueueOverflowDropsTheMessageAndRecovers)
{
    testing_support::LogCapture log;
    AudioTrack track;
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(track.PostSetBeatGrid(i, 88200.0)) << i;
    EXPECT_FALSE(track.PostSetBeatGrid(0, 44100.0));
    // Counted, and logged by the logger's drain.
    ASSERT_TRUE(log.waitFor("ERROR: AtomicQueue overflow"));
    EXPECT_EQ(log.take(), std::vector<std::string> { "ERROR: AtomicQueue overflow\n" });
    track.DrainMessages();
    EXPECT_TRUE(track.PostSetBeatGrid(0, 44100.0));
    EXPECT_TRUE(log.take().empty());
}

TEST(AudioTrack, InsertIntoOccupiedSlotRemovesThenInsertsInOneDrain)
{
    TestEffect::destroyed() = 0;
    AudioTrack track;
    auto* first = new TestEffect(11);
    auto* second = new TestEffect(12);
    ASSERT_TRUE(track.PostInsertEffect(first, 2));
    track.DrainMessages();
    EXPECT_EQ(track.SlotEffect(2), first);

    ASSERT_TRUE(track.PostInsertEffect(second, 2));
    std::vector<int> ids;
    track.GetEffectIds(ids);
    EXPECT_EQ(ids, (std::vector<int> { -1, -1, 12, -1, -1 }));
    track.DrainMessages();
    EXPECT_EQ(track.SlotEffect(2), second);
    EXPECT_FALSE(second->IsEnabled()); // a new effect starts off

    // The audio thread handed the first one back; the control side deletes it.
    EXPECT_EQ(TestEffect::destroyed(), 0);
    EXPECT_EQ(track.CollectRetiredEffects(), 1);
    EXPECT_EQ(TestEffect::destroyed(), 1);
    EXPECT_EQ(track.CollectRetiredEffects(), 0);

    // Removing an id that no slot holds changes nothing.
    track.PostRemoveEffect(99);
    track.DrainMessages();
    EXPECT_EQ(track.SlotEffect(2), second);
    track.PostRemoveEffect(12);
    track.GetEffectIds(ids);
    EXPECT_EQ(ids.back(), -1);
    track.DrainMessages();
    EXPECT_EQ(track.SlotEffect(2), nullptr);
    EXPECT_EQ(track.CollectRetiredEffects(), 1);
}

TEST(AudioTrack, EffectValuesReachTheEffectAfterTheBufferMessages)
{
    AudioTrack track;
    auto* effect = new TestEffect(5);
    track.PostInsertEffect(effect, 0);
    // Set before the insert is drained: applied once the effect is in place.
    EXPECT_TRUE(track.SetEffectParameters(5, true, 0.1f, 0.2f, 0.3f));
    EXPECT_FALSE(track.SetEffectParameters(6, true, 0.5f, 0.5f, 0.5f)); // no such effect
    track.PostSetBeatGrid(1000, 88200.0);
    track.DrainMessages();
    EXPECT_EQ(callNames(*effect), (std::vector<std::string> { "SetBeatGrid", "UpdateParameters", "SetEnabled(1)" }));
    EXPECT_FLOAT_EQ(effect->params[0], 0.1f);
    EXPECT_EQ(effect->GetGridOrigin(), 1000);
    EXPECT_EQ(effect->GetSamplesPerBarWhole(), 88200);

    // Nothing new: nothing applied again.
    effect->calls.clear();
    track.DrainMessages();
    EXPECT_TRUE(effect->calls.empty());

    // Switching off keeps the previous parameters.
    track.SetEffectParameters(5, false, 0.9f, 0.9f, 0.9f);
    track.DrainMessages();
    EXPECT_EQ(callNames(*effect), (std::vector<std::string> { "SetEnabled(0)" }));
    EXPECT_FLOAT_EQ(effect->params[0], 0.1f);
    EXPECT_FLOAT_EQ(effect->params[2], 0.3f);
}

// A knob turned fast between two buffers: the last value is heard, nothing
// queues up and nothing is logged.
TEST(AudioTrack, LastEffectValueWins)
{
    testing_support::LogCapture log;
    AudioTrack track;
    auto* effect = new TestEffect(5);
    track.PostInsertEffect(effect, 0);
    track.DrainMessages();
    for (int i = 1; i <= 1000; ++i)
        ASSERT_TRUE(track.SetEffectParameters(5, true, i / 1000.0f, 0.5f, 1.0f - i / 1000.0f));
    effect->calls.clear();
    track.DrainMessages();
    EXPECT_EQ(callNames(*effect), (std::vector<std::string> { "UpdateParameters", "SetEnabled(1)" }));
    EXPECT_FLOAT_EQ(effect->params[0], 1.0f);
    EXPECT_FLOAT_EQ(effect->params[2], 0.0f);
    EXPECT_TRUE(log.take().empty());
}

// Values for a slot whose effect was replaced are not applied to the new one.
TEST(AudioTrack, EffectValuesFollowTheirEffectNotTheSlot)
{
    AudioTrack track;
    auto* first = new TestEffect(5);
    track.PostInsertEffect(first, 0);
    track.DrainMessages();
    track.SetEffectParameters(5, true, 0.7f, 0.7f, 0.7f);
    auto* second = new TestEffect(6);
    track.PostInsertEffect(second, 0);
    track.DrainMessages();
    EXPECT_FLOAT_EQ(second->params[0], 0.0f);
    track.SetEffectParameters(6, true, 0.4f, 0.4f, 0.4f);
    track.DrainMessages();
    EXPECT_FLOAT_EQ(second->params[0], 0.4f);
    EXPECT_EQ(track.CollectRetiredEffects(), 1);
}

// Values written while the audio thread drains are never torn: every
// parameter triple applied is one that was written.
TEST(AudioTrack, EffectValuesWrittenWhileDrainingAreNeverTorn)
{
    AudioTrack track;
    auto* effect = new TestEffect(5);
    track.PostInsertEffect(effect, 0);
    track.DrainMessages();
    std::atomic<bool> done { false };
    std::thread audio([&] {
        int torn = 0;
        while (!done.load(std::memory_order_acquire)) {
            track.DrainMessages();
            if (effect->params[0] != effect->params[1] || effect->params[1] != effect->params[2])
                ++torn;
        }
        EXPECT_EQ(torn, 0);
    });
    for (int i = 0; i < 200000; ++i) {
        const float v = static_cast<float>(i % 1000) / 1000.0f;
        track.SetEffectParameters(5, true, v, v, v);
    }
    done.store(true, std::memory_order_release);
    audio.join();
}

TEST(AudioTrack, VolumeGainAndCueSends)
{
    struct Case {
        float fader;
        float crossfader;
        int32_t send;
    };
    const Case cases[] = {
        { 0.5f, 1.0f, 5242880 }, // 0.3125
        { 1.0f, 1.0f, 16777216 },
        { 0.0f, 1.0f, 0 },
        { 1.0f, 0.5f, 8388608 },
    };
    for (const Case& c : cases) {
        AudioTrack track;
        track.SetVolume(c.fader, c.crossfader);
        EXPECT_EQ(track.Send().Target(), c.send) << c.fader << " " << c.crossfader;
    }

    AudioTrack track;
    EXPECT_EQ(track.Gain().Target(), 16777216);
    track.SetGain(0.5f);
    EXPECT_EQ(track.Gain().Target(), 8388608);

    // Cue on: the cue send glides up from silence over the next buffer; then
    // off: it ramps from 0.85 to 0 over the next buffer.
    AudioTrack bus;
    track.SetCue(true);
    EXPECT_TRUE(track.IsCued());
    EXPECT_EQ(track.CueSend().Target(), static_cast<int32_t>(0.85f * 16777216.0f));
    bus.Clear(64);
    fill(track, 64, 1 << 24);
    track.MixInto(nullptr, &bus, 64);
    EXPECT_LT(leftAt(bus, 0), 0.001 * (1 << 24)); // -64 dB
    EXPECT_GT(leftAt(bus, 63), 0.7 * (1 << 24)); // the ramp ends one step short
    track.SetCue(false);
    bus.Clear(64);
    fill(track, 64, 1 << 24);
    track.MixInto(nullptr, &bus, 64);
    EXPECT_FALSE(bus.IsSilent());
    EXPECT_NEAR(leftAt(bus, 0), 0.85 * (1 << 24), 0.002 * (1 << 24)); // 1/64-dB steps
    EXPECT_LT(leftAt(bus, 63), leftAt(bus, 0));
    bus.Clear(64);
    fill(track, 64, 1 << 24);
    track.MixInto(nullptr, &bus, 64);
    EXPECT_EQ(leftAt(bus, 0), 0);

    // More than 4096 frames are refused.
    int32_t *l, *r;
    EXPECT_FALSE(track.GetBuffers(&l, &r, 4097));
    bus.Clear(16);
    track.MixInto(&bus, &bus, 4097);
    EXPECT_TRUE(bus.IsSilent());
}

TEST(AudioTrack, SilentTrackSkipsEffectsUnlessOneHasATail)
{
    AudioTrack dry;
    auto* plain = new TestEffect(1, false, 1000);
    dry.PostInsertEffect(plain, 0);
    dry.SetEffectParameters(1, true, 0, 0, 0);
    dry.Clear(32);
    fill(dry, 32, 1 << 23);
    dry.Process(0, 32);
    EXPECT_EQ(plain->processed, 1);
    const float level = dry.GetLevelDb();
    EXPECT_NEAR(level, -6.02f, 0.01f);
    dry.Clear(32);
    dry.Process(32, 32);
    EXPECT_EQ(plain->processed, 1); // skipped
    EXPECT_EQ(dry.GetLevelDb(), level); // meter keeps its readings
    EXPECT_EQ(leftAt(dry, 0), 0);

    AudioTrack wet;
    auto* reverb = new TestEffect(2, true, 1000);
    wet.PostInsertEffect(reverb, 4);
    wet.SetEffectParameters(2, true, 0, 0, 0);
    wet.DrainMessages();
    EXPECT_TRUE(wet.HasTail());
    wet.Clear(32);
    wet.Process(64, 32);
    EXPECT_EQ(reverb->processed, 1);
    EXPECT_EQ(reverb->lastPosition, 64);
    EXPECT_EQ(leftAt(wet, 0), 1000); // the tail sounds out
    wet.PostRemoveEffect(2);
    wet.DrainMessages();
    EXPECT_FALSE(wet.HasTail());
    wet.CollectRetiredEffects();
}

TEST(AudioTrack, DestructionDeletesEveryEffectItStillHolds)
{
    TestEffect::destroyed() = 0;
    {
        AudioTrack track;
        track.PostInsertEffect(new TestEffect(1), 0);
        track.PostInsertEffect(new TestEffect(2), 1);
        track.DrainMessages();
        track.PostRemoveEffect(2); // retired, not collected
        track.DrainMessages();
        track.PostInsertEffect(new TestEffect(3), 3); // queued, never applied
    }
    EXPECT_EQ(TestEffect::destroyed(), 3);
}

TEST(AudioTrack, PerBufferPathAllocatesNothing)
{
    AudioTrack deck, master, cue;
    auto* effect = new TestEffect(7, true, 10);
    deck.PostInsertEffect(effect, 1);
    deck.DrainMessages();
    deck.SetCue(true);
    deck.SetVolume(0.7f, 1.0f);
    deck.SetEffectParameters(7, true, 0.5f, 0.5f, 0.5f);
    deck.PostSetBeatGrid(0, 88200.0);
    deck.SetGain(0.8f);
    deck.PostRemoveEffect(7);
    testing_support::AllocationGuard guard;
    for (int buffer = 0; buffer < 8; ++buffer) {
        deck.Clear(256);
        master.Clear(256);
        cue.Clear(256);
        fill(deck, 256, 1 << 20);
        deck.Process(buffer * 256, 256);
        deck.MixInto(&master, &cue, 256);
        master.Process(buffer * 256, 256);
        cue.DrainMessages();
    }
    EXPECT_EQ(guard.count(), 0u);
    EXPECT_EQ(guard.lockCount(), 0u);
    deck.CollectRetiredEffects();
}

// The remove message of a slot's effect is lost to a full queue; a later
// insert into that slot hands the old effect back instead of losing it.
TEST(AudioTrack, InsertIntoSlotWhoseRemoveWasLostHandsTheOldEffectBack)
{
    TestEffect::destroyed() = 0;
    testing_support::LogCapture log;
    AudioTrack track;
    ASSERT_TRUE(track.PostInsertEffect(new TestEffect(21), 2));
    track.DrainMessages();
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(track.PostSetBeatGrid(i, 88200.0));
    EXPECT_FALSE(track.PostRemoveEffect(21)); // lost; the control side forgot the id
    ASSERT_TRUE(log.waitFor("ERROR: AtomicQueue overflow"));
    EXPECT_EQ(log.take().size(), 1u);
    track.DrainMessages();
    ASSERT_TRUE(track.PostInsertEffect(new TestEffect(22), 2)); // no remove posted: slot id was -1
    track.DrainMessages();
    EXPECT_EQ(track.SlotEffect(2)->GetId(), 22);
    EXPECT_EQ(track.CollectRetiredEffects(), 1);
    EXPECT_EQ(TestEffect::destroyed(), 1);
}

// More retirements than the outbound queue holds between two collections:
// the audio side keeps the extra effects (and holds back further messages)
// until the control side collects, reports the overflow on the real-time log
// path, and every effect is deleted exactly once, none leaked.
TEST(AudioTrack, RetiredEffectsWaitForRoomInsteadOfLeaking)
{
    TestEffect::destroyed() = 0;
    zo::logger::RealtimeLog::drain();
    int created = 0;
    {
        AudioTrack track;
        ASSERT_TRUE(track.PostInsertEffect(new TestEffect(1000), 0));
        ++created;
        track.DrainMessages();
        // Each insert into the occupied slot retires the effect before it.
        for (int batch = 0; batch < 3; ++batch) {
            for (int i = 0; i < 100; ++i) {
                ASSERT_TRUE(track.PostInsertEffect(new TestEffect(batch * 100 + i), 0));
                ++created;
            }
            testing_support::AllocationGuard guard;
            track.DrainMessages();
            EXPECT_EQ(guard.count(), 0u);
            EXPECT_EQ(guard.lockCount(), 0u);
        }
        EXPECT_GT(zo::logger::RealtimeLog::pending(zo::logger::RealtimeEvent::kAtomicQueueOverflow), 0u);
        EXPECT_EQ(TestEffect::destroyed(), 0);
        int collected = 0;
        for (int round = 0; round < 10; ++round) {
            collected += track.CollectRetiredEffects();
            track.DrainMessages();
        }
        EXPECT_EQ(collected, created - 1); // all but the one in the slot
        EXPECT_EQ(track.SlotEffect(0)->GetId(), 299);
    }
    EXPECT_EQ(TestEffect::destroyed(), created);
    zo::logger::RealtimeLog::drain();
}
