#include <algorithm>
#include <bit>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/sampler/SynthVoice.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "core/session_manager/tempo/TempoSwitch.h"
#include "support/FakeTempoStreams.h"

namespace keylock_switch_test {

using namespace session_test;
using zo::kesk::DeckPlayer;
using zo::kesk::SessionMgr;
using zo::kesk::StreamStatus;

constexpr uint64_t kA = 0x5A1;
constexpr uint64_t kB = 0x5B2;

TEST(KeylockTempoSwitchTest, ADeckSyncedAfterTheClockReachedItsTempoTakesItsPreparedRate)
{
    // A (120 BPM) and B (100 BPM), both key-locked; only A is synced and
    // the master clock already runs at 120.
    FakeTempoStreams streams;
    DeckHome home({ { kA, 120.0f }, { kB, 100.0f } });
    SessionMgr& session = *home.session;
    session.tempoSwitch().setStreamStatusReader(&streams);
    home.load(0, home.idOf(kA));
    home.load(1, home.idOf(kB));
    home.update();
    DeckPlayer* a = home.deckAt(0)->getPlayer();
    DeckPlayer* b = home.deckAt(1)->getPlayer();
    a->SetKeylock(session.masterClock(), true);
    b->SetKeylock(session.masterClock(), true);
    session.master().setDeckSync(a->GetDeckId(), true);
    session.master().setDeckSync(b->GetDeckId(), false);
    session.master().setMasterTempo(120.0f, 1);
    streams.prepare(0, 1.0f, 120.0f);
    home.update();
    home.update();
    ASSERT_FLOAT_EQ(session.masterClock().GetBpm(), 120.0f);

    // B is synced; its streamer prepares 120 BPM (rate 1.2) for the request.
    session.master().setDeckSync(b->GetDeckId(), true);
    session.master().setMasterTempo(120.0f, 1);
    streams.prepare(0, 1.0f, 120.0f);
    streams.prepare(1, 1.2f, 120.0f);
    home.update();
    EXPECT_NEAR(b->GetCurrentBpm(), 120.0f, 0.01f);
    EXPECT_NEAR(a->GetCurrentBpm(), 120.0f, 0.01f);
    EXPECT_FLOAT_EQ(session.masterClock().GetBpm(), 120.0f);
}

} // namespace keylock_switch_test

namespace keylock_switch_test {

// Renders about `frames` engine samples with a session frame every 735.
void renderFrames(DeckHome& home, int64_t frames)
{
    auto* device = home.device();
    ASSERT_NE(device, nullptr);
    for (int64_t done = 0; done < frames;) {
        home.update();
        for (int b = 0; b < 3 && done < frames; ++b) {
            ASSERT_TRUE(device->render(1));
            done += device->outputBlock().numFrames();
        }
    }
}

// The notes a playing key-locked deck has scheduled when its streamer
// reports the new tempo belong to the new clock: each starts on one of its
// beats, none on a beat of the clock it replaces.
TEST(KeylockTempoSwitchTest, APlayingKeylockedDeckSchedulesItsNextBeatsOnTheNewClock)
{
    for (const float bpm : { 120.0f * 120.0f / 126.0f, 110.0f, 126.0f }) {
        FakeTempoStreams streams;
        DeckHome home({}, static_cast<const SessionMgr*>(nullptr), true);
        SessionMgr& session = *home.session;
        session.tempoSwitch().setStreamStatusReader(&streams);
        const AssetResID track = home.prepareFirstTrack(120.0f);
        ASSERT_FALSE(track.isNull());
        home.load(0, track);
        renderFrames(home, 4410);
        DeckPlayer* a = home.deckAt(0)->getPlayer();
        a->SetKeylock(session.masterClock(), true);
        session.master().setDeckSync(a->GetDeckId(), true);
        Command play(kCmdPlayPause);
        play.setDeckId(static_cast<int>(a->GetDeckId()));
        session.handleCommand(play);
        ASSERT_TRUE(a->IsPlaying());
        renderFrames(home, 44100);

        session.master().setMasterTempo(bpm, 1);
        home.update();
        streams.prepare(0, bpm / 120.0f, bpm);
        home.update();
        ASSERT_FLOAT_EQ(session.masterClock().GetBpm(), bpm);
        streams.statuses[0] = StreamStatus(); // the switch resets the streamer's status
        const int64_t switched = session.engine().samplePosition.load();
        renderFrames(home, 2048); // the voices of the new notes start

        int32_t slot = -1;
        ASSERT_TRUE(a->GetClipSampleSlot(slot, 0));
        const zo::kesk::BeatClock& clock = session.masterClock();
        int checked = 0;
        for (int i = 0; i < zo::kesk::SynthEngine::kVoiceCount; ++i) {
            const zo::kesk::SynthVoice* voice = session.engine().Sampler().GetVoice(i);
            if (!voice || !voice->IsActive() || voice->GetInstrument() != slot)
                continue;
            const int64_t start = voice->GetStartTime() + 255; // after the pre-roll
            if (start <= switched + 4096)
                continue;
            const int64_t tick = clock.SampleToTick(start);
            const int64_t phase = std::min(tick % 4096, 4096 - tick % 4096);
            // 1 ms at these tempos is about 8 ticks.
            EXPECT_LE(phase, 8) << bpm << " BPM: a note at sample " << start << " is " << phase
                                << " ticks off the new clock's beat";
            ++checked;
        }
        EXPECT_GE(checked, 1) << bpm;
    }
}

} // namespace keylock_switch_test
