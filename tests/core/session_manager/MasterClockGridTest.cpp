#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/audio/stream/StreamReadRequest.h"
#include "core/effects/EfxBase.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "core/session_manager/tempo/TempoSwitch.h"
#include "support/FakeTempoStreams.h"

namespace {

using namespace session_test;
using zo::kesk::AudioEngine;
using zo::kesk::SessionMgr;
using zo::platform::audio::OfflineAudioDriver;

TEST(MasterClockGridTest, TheClockStartsAheadOfTheEngineAndTheEngineGetsTheBarOfTheMasterTempo)
{
    // While a keylocked synced deck's streamer has reads outstanding the
    // service pass leaves a requested tempo alone, so the clock start's own
    // grid is what reaches the engine.
    FakeTempoStreams streams;
    DeckHome home({}, static_cast<const SessionMgr*>(nullptr), true);
    SessionMgr& session = *home.session;
    session.tempoSwitch().setStreamStatusReader(&streams);
    const AssetResID track = home.prepareFirstTrack(120.0f);
    ASSERT_FALSE(track.isNull());
    home.load(0, track);
    ASSERT_NE(home.deckAt(0), nullptr);
    ASSERT_TRUE(home.deckAt(0)->getPlayer()->IsSyncOn());
    ASSERT_TRUE(home.deckAt(0)->getPlayer()->IsKeylockOn());
    home.update();
    streams.setBusy(true);
    auto* driver = static_cast<OfflineAudioDriver*>(session.engine().driver(0));
    // The cue bus's limiter takes every grid the engine is given.
    auto limiter = [&session]() { return session.engine().Track(AudioEngine::kCueBusTrackId).SlotEffect(0); };

    struct Case {
        float bpm;
        double samplesPerBar; // 0: the engine keeps the grid it had
    };
    const Case cases[] = { { 120.0f, 88200.0 }, { 128.0f, 82687.0 }, { 0.0f, 0.0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpm);
        if (c.bpm > 0.0f)
            session.master().setMasterTempo(c.bpm, 0);
        else
            session.master().masterTempo().Clear();
        ASSERT_TRUE(driver->render(3));
        ASSERT_NE(limiter(), nullptr);
        const int64_t gridOriginBefore = limiter()->GetGridOrigin();
        const double barBefore = limiter()->GetSamplesPerBar();
        const int64_t engineSample = session.engine().samplePosition.load();
        session.master().startMasterClock();

        const zo::kesk::BeatClock& clock = session.masterClock();
        EXPECT_EQ(clock.GetAnchorSample(), engineSample + 2048);
        EXPECT_EQ(clock.GetAnchorTick(), 0); // the stop tick of a clock never stopped
        ASSERT_TRUE(driver->render(2));
        if (c.samplesPerBar > 0.0) {
            EXPECT_EQ(limiter()->GetSamplesPerBar(), c.samplesPerBar);
            EXPECT_EQ(limiter()->GetGridOrigin(), engineSample + 2048); // tick 0 is the anchor
        } else {
            EXPECT_EQ(limiter()->GetSamplesPerBar(), barBefore);
            EXPECT_EQ(limiter()->GetGridOrigin(), gridOriginBefore);
        }
    }
}

} // namespace
